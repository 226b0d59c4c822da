// Body bytes straight to UTF-8, without the text in between: each function appends exactly
// the UTF-8 of the text that decoding the bytes gives (see TextDecoding), so that a UTF-8
// console gets the same bytes by the shorter way.
#pragma once

#include <string>
#include <string_view>

#include "exchange/body/utf8_conversions.h"

namespace ioswitch {

// Byte per character: 0x00..0x7F as themselves, every other byte as two bytes. `blocks` is
// the implementation that converts the blocks it can read (conversions_for_this_processor()
// has those this processor can run).
void append_latin1_as_utf8(std::string_view bytes, const Utf8Conversions& blocks, std::string& out);
// 0x00..0x7F as themselves, every other byte U+FFFD.
void append_ascii_as_utf8(std::string_view bytes, std::string& out);
// Valid sequences copied as they are, each maximal invalid subsequence U+FFFD.
void append_utf8_checked(std::string_view bytes, std::string& out);
// 16-bit units; a surrogate pair as one character, an unpaired surrogate as U+FFFD, an odd
// last byte dropped. `blocks` as above.
void append_utf16_as_utf8(std::string_view bytes, bool big_endian, const Utf8Conversions& blocks, std::string& out);

}  // namespace ioswitch
