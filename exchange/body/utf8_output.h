// Body bytes straight to UTF-8, without the text in between: each function appends exactly
// the UTF-8 of the text that decoding the bytes gives (see TextDecoding), so that a UTF-8
// console gets the same bytes by the shorter way.
#pragma once

#include <string>
#include <string_view>

namespace ioswitch {

// Byte per character: 0x00..0x7F as themselves, every other byte as two bytes.
void append_latin1_as_utf8(std::string_view bytes, std::string& out);
// 0x00..0x7F as themselves, every other byte U+FFFD.
void append_ascii_as_utf8(std::string_view bytes, std::string& out);
// Valid sequences copied as they are, each maximal invalid subsequence U+FFFD.
void append_utf8_checked(std::string_view bytes, std::string& out);
// 16-bit units; a surrogate pair as one character, an unpaired surrogate as U+FFFD, an odd
// last byte dropped.
void append_utf16_as_utf8(std::string_view bytes, bool big_endian, std::string& out);

// How many bytes make up a UTF-8 sequence that `lead` begins and the byte after it allows:
// 1 for ASCII, 2 to 4, or 0 when the two bytes begin no valid sequence.
inline int utf8_sequence_length(unsigned char lead, unsigned char second) {
  const bool continuation = (second & 0xC0) == 0x80;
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

}  // namespace ioswitch
