/*
 * Finds the name of an XML body's encoding from its bytes. A byte order mark decides at once;
 * otherwise the first four bytes show in which form "<" is written, and the declaration is read in
 * that form up to ">" and searched for its encoding value. When no step gives a name, the result
 * is UTF-8. The declared name is returned as written, apart from trimming, and is not checked
 * against known encodings.
 */
#include "exchange/body/xml_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "common/unicode.h"

namespace ioswitch {

namespace {

using Four = std::array<unsigned char, 4>;

struct Mark {
  Four bytes;
  // How many of the four bytes are compared; those after them are only zero padding.
  std::size_t length;
  const char16_t* charset;
};

// In this order: the first that matches decides.
// clang-format off
constexpr Mark kMarks[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, u"UCS-4BE"}, {{0x00, 0x00, 0xFF, 0xFE}, 4, u""},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, u"UCS-4LE"}, {{0xFE, 0xFF, 0x00, 0x00}, 4, u""},
    {{0xFE, 0xFF}, 2, u"UTF-16BE"},            {{0xFF, 0xFE}, 2, u"UTF-16LE"},
    {{0xEF, 0xBB, 0xBF}, 3, u"UTF-8"},
};
// clang-format on

// The forms in which "<" can start a declaration.
enum class Form { Ucs4Byte4, Ucs4Byte3, Ucs4Byte1, Ucs4Byte2, Utf16Be, Utf16Le, Utf8, Ebcdic };

struct Start {
  Four bytes;
  Form form;
};

// Matched on all four bytes, so at most one entry fits. The last two both spell "<?xm": by
// from_ebcdic, 4C is "<", 6F is "?", A7 is "s" + 5 = "x" and 94 is "j" + 3 = "m".
constexpr Start kStarts[] = {
    {{0x00, 0x00, 0x00, 0x3C}, Form::Ucs4Byte4}, {{0x00, 0x00, 0x3C, 0x00}, Form::Ucs4Byte3},
    {{0x3C, 0x00, 0x00, 0x00}, Form::Ucs4Byte1}, {{0x00, 0x3C, 0x00, 0x00}, Form::Ucs4Byte2},
    {{0x00, 0x3C, 0x00, 0x3F}, Form::Utf16Be},   {{0x3C, 0x00, 0x3F, 0x00}, Form::Utf16Le},
    {{0x3C, 0x3F, 0x78, 0x6D}, Form::Utf8},      {{0x4C, 0x6F, 0xA7, 0x94}, Form::Ebcdic},
};

// The EBCDIC 037 characters a declaration needs; every other byte gives U+0001.
char16_t from_ebcdic(unsigned char b) {
  // EBCDIC letters lie in three runs with gaps between them, so each run needs its own base.
  if (b >= 0x81 && b <= 0x89) return static_cast<char16_t>(u'a' + (b - 0x81));
  if (b >= 0x91 && b <= 0x99) return static_cast<char16_t>(u'j' + (b - 0x91));
  if (b >= 0xA2 && b <= 0xA9) return static_cast<char16_t>(u's' + (b - 0xA2));
  if (b >= 0xC1 && b <= 0xC9) return static_cast<char16_t>(u'A' + (b - 0xC1));
  if (b >= 0xD1 && b <= 0xD9) return static_cast<char16_t>(u'J' + (b - 0xD1));
  if (b >= 0xE2 && b <= 0xE9) return static_cast<char16_t>(u'S' + (b - 0xE2));
  if (b >= 0xF0 && b <= 0xF9) return static_cast<char16_t>(u'0' + (b - 0xF0));
  switch (b) {
    case 0x40: return u' ';
    case 0x05: return u'\t';
    case 0x0D: return u'\r';
    case 0x25: return u'\n';
    case 0x4B: return u'.';
    case 0x4C: return u'<';
    case 0x60: return u'-';
    case 0x6D: return u'_';
    case 0x6E: return u'>';
    case 0x6F: return u'?';
    case 0x7E: return u'=';
    case 0x7F: return u'"';
    case 0x7D: return u'\'';
  }
  // No search below looks for U+0001, so an unmapped byte cannot pass for a quote, a blank or the
  // closing ">".
  return u'\x01';
}

std::size_t unit_size(Form form) {
  switch (form) {
    case Form::Utf16Be:
    case Form::Utf16Le: return 2;
    case Form::Utf8:
    case Form::Ebcdic: return 1;
    default: return 4;
  }
}

// The character of one unit in its form; the 32-bit forms give the byte in the position
// where the form holds the character.
char16_t character_of(std::string_view unit, Form form) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(unit[i]); };
  switch (form) {
    case Form::Ucs4Byte4: return at(3);
    case Form::Ucs4Byte3: return at(2);
    case Form::Ucs4Byte1: return at(0);
    case Form::Ucs4Byte2: return at(1);
    case Form::Utf16Be:
    case Form::Utf16Le: return utf16_unit(reinterpret_cast<const unsigned char*>(unit.data()), form == Form::Utf16Be);
    case Form::Utf8: return at(0);
    case Form::Ebcdic: return from_ebcdic(at(0));
  }
  return u'\x01';
}

// The declaration up to and including its ">", as text; nullopt without a ">".
std::optional<Text> declaration_text(std::string_view body, Form form) {
  const std::size_t size = unit_size(form);
  Text text;
  std::string utf8;
  // The bound leaves out a last unit that the body cuts short, so character_of always gets a whole
  // one.
  for (std::size_t i = 0; i + size <= body.size(); i += size) {
    const std::string_view unit = body.substr(i, size);
    const char16_t c = character_of(unit, form);
    // UTF-8 bytes are gathered and decoded together at the end, since a character may span
    // several; bytes of such a character are 0x80 or above and never look like ">".
    if (form == Form::Utf8) utf8 += unit;
    else text.push_back(c);
    if (c == u'>') return form == Form::Utf8 ? from_utf8(utf8) : text;
  }
  return std::nullopt;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The quoted value after the first "encoding" of a declaration; empty when there is none.
Text encoding_in(TextView declaration) {
  // For encoding = 'latin1' the name is at 0, the "=" at 9 and the quotes at 11 and 18, so the
  // value is the 6 characters from 12.
  std::size_t i = declaration.find(u"encoding");
  if (i == TextView::npos) return {};
  i += 8;
  while (i < declaration.size() && is_blank(declaration[i])) ++i;
  if (i == declaration.size() || declaration[i] != u'=') return {};
  ++i;
  while (i < declaration.size() && is_blank(declaration[i])) ++i;
  if (i == declaration.size() || (declaration[i] != u'"' && declaration[i] != u'\'')) return {};
  // Only the same kind of quote closes the value; the other kind may stand inside it.
  const std::size_t end = declaration.find(declaration[i], i + 1);
  if (end == TextView::npos) return {};
  return Text(trim(declaration.substr(i + 1, end - i - 1)));
}

}  // namespace

Text xml_encoding_of(std::string_view body) {
  Four first{};
  if (!body.empty()) std::memcpy(first.data(), body.data(), std::min<std::size_t>(body.size(), 4));
  if (body.size() >= 3) {
    // Four-byte marks come before the two-byte ones, or FF FE 00 00 would be taken for UTF-16LE by
    // its first two bytes.
    for (const Mark& mark : kMarks)
      if (std::memcmp(first.data(), mark.bytes.data(), mark.length) == 0) return mark.charset;
  }
  // Shorter bodies are padded with zeros in `first`: a lone "<" would read as 3C 00 00 00 and
  // match a 32-bit form.
  if (body.size() >= 4) {
    for (const Start& start : kStarts) {
      if (first != start.bytes) continue;
      const auto declaration = declaration_text(body, start.form);
      if (!declaration) break;
      Text encoding = encoding_in(*declaration);
      if (!encoding.empty()) return encoding;
      break;
    }
  }
  return u"UTF-8";
}

}  // namespace ioswitch
