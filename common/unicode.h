// How characters are written as UTF-16 units and as UTF-8 bytes: the one place for the rules
// of both forms, which the text helpers, the body's decoders and the password file use.
#pragma once

#include <cstddef>

namespace ioswitch {

// The two halves of a surrogate pair, which together stand for one character past U+FFFF.
inline bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The two halves of the pair that stands for a character from U+10000 to U+10FFFF.
inline char16_t high_surrogate_of(char32_t cp) { return static_cast<char16_t>(0xD7C0 + (cp >> 10)); }
inline char16_t low_surrogate_of(char32_t cp) { return static_cast<char16_t>(0xDC00 + (cp & 0x3FF)); }

// The 16-bit unit in the two bytes at `at`, in the given byte order.
inline char16_t utf16_unit(const unsigned char* at, bool big_endian) {
  return static_cast<char16_t>(big_endian ? (at[0] << 8) | at[1] : (at[1] << 8) | at[0]);
}

// The character that a UTF-16 unit begins, and how many units it takes.
struct Utf16Character {
  char32_t code_point;
  std::size_t units;
};

// `next` is the unit after `unit`, or any unit that is no low surrogate where none follows:
// a high surrogate with a low one after it is one character of two units; an unpaired
// surrogate is U+FFFD; any other unit is the character with its value.
inline Utf16Character utf16_character(char32_t unit, char32_t next) {
  if (!is_surrogate(unit)) return {unit, 1};
  if (is_high_surrogate(unit) && is_low_surrogate(next))
    return {0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 2};
  return {0xFFFD, 1};
}

// Writes the UTF-8 form of a code point (up to four bytes) at `out`; returns the end.
inline char* put_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Whether a byte continues a UTF-8 sequence (10xxxxxx).
inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes make up a UTF-8 sequence that `lead` begins and the byte after it allows:
// 1 for ASCII, 2 to 4, or 0 when the two bytes begin no valid sequence (no overlong forms,
// no surrogates, nothing above U+10FFFF).
inline int utf8_sequence_length(unsigned char lead, unsigned char second) {
  const bool continuation = is_utf8_continuation(second);
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead > 0xF4 || !continuation) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) {
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    return 3;
  }
  if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
  return 4;
}

// The UTF-8 sequence at the start of some bytes, and whether it is whole and valid.
struct Utf8Sequence {
  std::size_t length;
  bool valid;
};

// The sequence at the start of `size` bytes (at least one): a valid one whole; a broken one
// as its longest start that could have gone on to a valid sequence, or its first byte alone
// where none begins there. One U+FFFD stands for a broken sequence.
inline Utf8Sequence utf8_sequence(const unsigned char* bytes, std::size_t size) {
  const auto length = static_cast<std::size_t>(utf8_sequence_length(bytes[0], size > 1 ? bytes[1] : 0));
  if (length <= 1) return {1, length == 1};
  std::size_t whole = 2;
  while (whole < length && whole < size && is_utf8_continuation(bytes[whole])) ++whole;
  return {whole, whole == length};
}

}  // namespace ioswitch
