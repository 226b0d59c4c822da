#include "common/text.h"

#include <algorithm>
#include <cstring>

namespace ioswitch {

namespace {

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

void append_code_point(Text& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

Text ascii_lower(TextView text) {
  Text out(text);
  for (auto& c : out) c = lower(c);
  return out;
}

Text ascii_upper(TextView text) {
  Text out(text);
  for (auto& c : out) c = upper(c);
  return out;
}

bool equals_ignoring_ascii_case(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_with_ignoring_ascii_case(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

TextView trim_left(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] <= 0x20) ++i;
  return text.substr(i);
}

TextView trim_right(TextView text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] <= 0x20) --n;
  return text.substr(0, n);
}

TextView trim(TextView text) { return trim_right(trim_left(text)); }

std::size_t piece_length(TextView text, std::size_t units) {
  std::size_t length = std::min(std::max<std::size_t>(units, 1), text.size());
  if (length < text.size() && is_high_surrogate(text[length - 1]) && is_low_surrogate(text[length]))
    length = length > 1 ? length - 1 : 2;
  return length;
}

Text from_ascii(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out.push_back(b < 0x80 ? b : u'\uFFFD');
  return out;
}

Text from_latin1(std::string_view bytes) {
  // One allocation and a loop the compiler can widen: bodies of many megabytes go through here.
  const auto* first = reinterpret_cast<const unsigned char*>(bytes.data());
  return Text(first, first + bytes.size());
}

Text from_utf8(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  append_from_utf8(bytes, out);
  return out;
}

void append_from_utf8(std::string_view bytes, Text& out) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // clang-format off
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    // clang-format on
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence yields one U+FFFD.
    std::size_t k = 1;
    bool ok = true;
    for (; k < static_cast<std::size_t>(len); ++k) {
      // clang-format off
      if (i + k >= n || (at(i + k) & 0xC0) != 0x80) { ok = false; break; }
      char32_t next = (cp << 6) | (at(i + k) & 0x3F);
      // Reject overlong forms, surrogates and values past U+10FFFF as early as possible.
      if (k == 1) {
        if (len == 3 && b == 0xE0 && at(i + 1) < 0xA0) { ok = false; break; }
        if (len == 3 && b == 0xED && at(i + 1) > 0x9F) { ok = false; break; }
        if (len == 4 && b == 0xF0 && at(i + 1) < 0x90) { ok = false; break; }
        if (len == 4 && b == 0xF4 && at(i + 1) > 0x8F) { ok = false; break; }
      }
      // clang-format on
      cp = next;
    }
    if (!ok || cp < min) {
      out.push_back(u'\uFFFD');
      i += k;
      continue;
    }
    append_code_point(out, cp);
    i += len;
  }
}

void append_utf8(TextView text, std::string& out) {
  // Room for the longest form (three bytes a unit; a pair's four bytes fit in its six), filled
  // through a pointer and cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* const end = put_utf8(text, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* put_utf8(TextView text, char* o) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Runs of ASCII, the usual body, go four units at a time.
    while (i + 4 <= n) {
      std::uint64_t units;
      std::memcpy(&units, text.data() + i, sizeof units);
      if ((units & 0xFF80FF80FF80FF80ULL) != 0) break;
      for (std::size_t k = 0; k < 4; ++k) o[k] = static_cast<char>(text[i + k]);
      o += 4;
      i += 4;
    }
    if (i == n) break;
    char32_t cp = text[i];
    if (is_high_surrogate(cp) && i + 1 < n && is_low_surrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (is_surrogate(cp)) {
      cp = 0xFFFD;
    }
    o = put_utf8(cp, o);
  }
  return o;
}

std::string to_utf8(TextView text) {
  std::string out;
  append_utf8(text, out);
  return out;
}

Text decimal(std::int64_t value) { return from_ascii(std::to_string(value)); }

}  // namespace ioswitch
