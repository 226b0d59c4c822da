// How far bytes are valid UTF-8 or ASCII, found a block of bytes at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace ioswitch {

// Whether a byte continues a UTF-8 sequence (10xxxxxx).
inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes make up a UTF-8 sequence that `lead` begins and the byte after it allows:
// 1 for ASCII, 2 to 4, or 0 when the two bytes begin no valid sequence.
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

// The length of the longest start of `bytes` made of whole, valid UTF-8 sequences (no
// surrogates, nothing above U+10FFFF, no overlong forms): it ends before the first byte that
// begins no valid sequence and before a sequence that the bytes cut short.
std::size_t valid_utf8_prefix(std::string_view bytes);

// The length of the run of ASCII bytes (0x00..0x7F) at the start of `bytes`.
std::size_t ascii_prefix(std::string_view bytes);

}  // namespace ioswitch
