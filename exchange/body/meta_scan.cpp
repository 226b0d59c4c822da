#include "exchange/body/meta_scan.h"

#include <array>

#include "exchange/body/byte_lanes.h"

namespace ioswitch {

namespace {

bool is_blank(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_name(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (upper(name[i]) != upper(wanted[i])) return false;
  return true;
}

// A cursor over the body, taken byte per character.
class Scanner {
 public:
  explicit Scanner(std::string_view body) : body_(body) {}

  bool at_end() const { return pos_ >= body_.size(); }
  char peek() const { return at_end() ? '\0' : body_[pos_]; }

  void skip_blanks() {
    while (!at_end() && is_blank(body_[pos_])) ++pos_;
  }
  std::string_view name() {
    const std::size_t start = pos_;
    while (!at_end() && is_name_char(body_[pos_])) ++pos_;
    return body_.substr(start, pos_ - start);
  }
  // Moves to the next "<" at or after `from`, skipping comments; false at the end.
  bool next_tag(std::size_t from) {
    for (pos_ = from;;) {
      pos_ = body_.find('<', pos_);
      if (pos_ == std::string_view::npos) return finish();
      if (body_.substr(pos_, 4) != "<!--") return true;
      pos_ = body_.find("-->", pos_ + 4);
      if (pos_ == std::string_view::npos) return finish();
      pos_ += 3;
    }
  }
  // The name of the tag at the current "<"; the cursor stays behind it.
  std::string_view tag_name() {
    ++pos_;
    skip_blanks();
    return name();
  }
  // Moves past the closing tag of `name` (such as "</title>"); false when there is none.
  bool skip_to_closing(std::string_view wanted) {
    while (next_tag(pos_)) {
      const std::size_t tag = pos_;
      ++pos_;
      skip_blanks();
      if (peek() == '/') {
        ++pos_;
        skip_blanks();
        if (same_name(name(), wanted)) return true;
      }
      pos_ = tag + 1;
    }
    return false;
  }
  // A value after "=": quoted, or else a bare run of characters that `bare` accepts.
  template <typename Bare>
  std::optional<std::string_view> value(Bare bare) {
    skip_blanks();
    if (peek() != '=') return std::nullopt;
    ++pos_;
    skip_blanks();
    const char quote = peek();
    if (quote == '"' || quote == '\'') {
      const std::size_t start = ++pos_;
      pos_ = body_.find(quote, start);
      if (pos_ == std::string_view::npos) pos_ = body_.size();
      const std::string_view quoted = body_.substr(start, pos_ - start);
      if (!at_end()) ++pos_;
      return quoted;
    }
    const std::size_t start = pos_;
    while (!at_end() && bare(body_[pos_])) ++pos_;
    return body_.substr(start, pos_ - start);
  }
  std::size_t position() const { return pos_; }

 private:
  bool finish() {
    pos_ = body_.size();
    return false;
  }
  std::string_view body_;
  std::size_t pos_ = 0;
};

// The CONTENT attribute after the first one of a META tag.
std::optional<std::string_view> content_attribute(Scanner& scanner) {
  for (;;) {
    scanner.skip_blanks();
    if (scanner.at_end() || scanner.peek() == '>') return std::nullopt;
    const std::string_view attribute = scanner.name();
    if (attribute.empty()) return std::nullopt;  // "/" or a stray quote ends the attributes
    const auto value = scanner.value([](char c) { return c != ' ' && c != '>'; });
    if (same_name(attribute, "CONTENT")) return value;
  }
}

void examine_meta(Scanner& scanner, MetaDeclarations& found) {
  scanner.skip_blanks();
  const std::string_view attribute = scanner.name();
  if (same_name(attribute, "HTTP-EQUIV")) {
    const auto name = scanner.value(is_name_char);
    if (!name || name->empty()) return;
    if (const auto content = content_attribute(scanner))
      found.http_equiv.push_back({from_latin1(*name), from_latin1(*content)});
  } else if (same_name(attribute, "CHARSET")) {
    const auto charset = scanner.value(is_name_char);
    if (charset && !charset->empty()) found.charset = from_latin1(*charset);
  }
}

// The bytes after a "<" that may begin a tag the scan looks at (HTML, HEAD, BODY, TITLE,
// SCRIPT, META, a comment) or the blanks before its name; any other tag changes nothing.
constexpr auto kMayMatter = [] {
  std::array<bool, 256> may{};
  for (const char c : std::string_view("hbtsmHBTSM!\t\n\r ")) may[static_cast<unsigned char>(c)] = true;
  may[0] = true;
  return may;
}();

// The next "<" at or after `from` whose next byte may matter (see kMayMatter); the end of the
// body where there is none. Most of a long body is skipped a block of bytes at a time.
std::size_t next_tag_that_may_matter(std::string_view body, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t n = body.size();
  auto matters = [&](std::size_t at) { return at + 1 < n && kMayMatter[p[at + 1]]; };
  std::size_t at = from;
  for (; n >= kLaneCount && at <= n - kLaneCount; at += kLaneCount) {
    const LaneMask opening = mask_of(equal(load_lanes(p + at), '<'));
    std::size_t offset = 0;
    for (std::uint64_t word : {opening.low, opening.high}) {
      while (word != 0) {
        const auto lane = static_cast<std::size_t>(std::countr_zero(word)) / 8;
        if (matters(at + offset + lane)) return at + offset + lane;
        word &= ~(std::uint64_t{0xFF} << (8 * lane));
      }
      offset += 8;
    }
  }
  for (; at < n; ++at)
    if (p[at] == '<' && matters(at)) return at;
  return n;
}

}  // namespace

MetaDeclarations scan_meta(std::string_view body) {
  MetaDeclarations found;
  Scanner scanner(body);
  enum class Place { BeforeHtml, BeforeHead, Head } place = Place::BeforeHtml;
  // Each "<" is found once: the scan goes on at the next one after the tag's, or after the
  // closing tag that a skipped element ends with; tags whose names cannot matter are passed by.
  for (std::size_t from = 0; scanner.next_tag(next_tag_that_may_matter(body, from));) {
    const std::size_t tag = scanner.position();
    from = tag + 1;
    const std::string_view name = scanner.tag_name();
    switch (place) {
      case Place::BeforeHtml:
        if (same_name(name, "HTML")) place = Place::BeforeHead;
        break;
      case Place::BeforeHead:
        if (same_name(name, "HEAD")) place = Place::Head;
        else if (same_name(name, "BODY") || same_name(name, "TITLE")) return found;
        break;
      case Place::Head:
        if (same_name(name, "TITLE") || same_name(name, "SCRIPT")) {
          if (!scanner.skip_to_closing(name)) return found;
          from = scanner.position();
        } else if (same_name(name, "META")) {
          examine_meta(scanner, found);
        }
        break;
    }
  }
  return found;
}

}  // namespace ioswitch
