/*
 * Converts between UTF-16 text and ASCII, Latin-1, UTF-16 or UTF-8 bytes, and compares, trims and
 * cuts text by units. The functions that return a new string are thin wrappers over those that
 * fill or extend a caller's buffer. Malformed input never fails: decoding and encoding put U+FFFD
 * in its place and go on, with the rules for sequences and surrogates taken from common/unicode.h.
 */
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
    // U+1F600 becomes 0xD83D, then 0xDE00.
    out.push_back(high_surrogate_of(cp));
    out.push_back(low_surrogate_of(cp));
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
  // The loop indexes both texts with one bound, so the lengths must match first.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_with_ignoring_ascii_case(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the caller's storage, empty when everything is trimmed, and lives no
// longer than that storage.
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
  // The cut falls inside a pair, so the piece gives up the high half: 4 units become 3. A piece of
  // one unit would become empty and a caller's loop would stall, so it takes the whole pair
  // instead.
  if (length < text.size() && is_high_surrogate(text[length - 1]) && is_low_surrogate(text[length]))
    length = length > 1 ? length - 1 : 2;
  return length;
}

Text from_ascii(std::string_view bytes) {
  Text out;
  assign_ascii(bytes, out);
  return out;
}

Text from_latin1(std::string_view bytes) {
  Text out;
  assign_latin1(bytes, out);
  return out;
}

// Each loop writes into room sized first, so that the compiler can widen it.
void assign_ascii(std::string_view bytes, Text& out) {
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed; without the cast, 0xE9 could be negative and pass the test for
    // ASCII.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out[i] = byte < 0x80 ? byte : u'\uFFFD';
  }
}

void assign_latin1(std::string_view bytes, Text& out) {
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

void assign_utf16(std::string_view bytes, bool big_endian, Text& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  out.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = utf16_unit(p + 2 * i, big_endian);
}

Text from_utf8(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  append_from_utf8(bytes, out);
  return out;
}

void append_from_utf8(std::string_view bytes, Text& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(p[i++]);
      continue;
    }
    // The length is at least 1 even for a broken sequence, so the loop always advances. E2 82 41
    // gives one U+FFFD for the first two bytes, then "A".
    const Utf8Sequence sequence = utf8_sequence(p + i, n - i);
    if (!sequence.valid) {
      out.push_back(u'\uFFFD');
    } else {
      // The lead's bits below its length marker, then six bits from each continuation byte.
      char32_t cp = p[i] & (0x7F >> sequence.length);
      // E2 82 AC: the lead leaves 0x2, then 0x82 makes it 0x82 and 0xAC makes it 0x20AC.
      for (std::size_t k = 1; k < sequence.length; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
      append_code_point(out, cp);
    }
    i += sequence.length;
  }
}

void append_utf8(TextView text, std::string& out) {
  // Room for the longest form (three bytes a unit; a pair's four bytes fit in its six), filled
  // through a pointer and cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  // The pointer stays good because nothing resizes the string until the writing is done.
  char* const end = put_utf8(text, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* put_utf8(TextView text, char* o) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Runs of ASCII, the usual body, go four units at a time.
    while (i + 4 <= n) {
      std::uint64_t units;
      // Copied rather than read through a cast pointer, since the text is aligned only for 16-bit
      // units.
      std::memcpy(&units, text.data() + i, sizeof units);
      // The mask covers every bit above the low seven of each unit, so zero means all four are
      // ASCII, in either byte order.
      if ((units & 0xFF80FF80FF80FF80ULL) != 0) break;
      for (std::size_t k = 0; k < 4; ++k) o[k] = static_cast<char>(text[i + k]);
      o += 4;
      i += 4;
    }
    // The fast loop may have used up the text, and reading text[i] would then run past its end.
    if (i == n) break;
    // Zero is no low surrogate, so a high one ending the text counts as unpaired.
    const Utf16Character character = utf16_character(text[i], i + 1 < n ? text[i + 1] : 0);
    o = put_utf8(character.code_point, o);
    // The for loop adds one itself; only a pair needs the extra step.
    i += character.units - 1;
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
