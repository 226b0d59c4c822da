// How far bytes are valid UTF-8 or ASCII, found a block of bytes at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace ioswitch {

// The length of the longest start of `bytes` made of whole, valid UTF-8 sequences (no
// surrogates, nothing above U+10FFFF, no overlong forms): it ends before the first byte that
// begins no valid sequence and before a sequence that the bytes cut short.
std::size_t valid_utf8_prefix(std::string_view bytes);

// The length of the run of ASCII bytes (0x00..0x7F) at the start of `bytes`.
std::size_t ascii_prefix(std::string_view bytes);

}  // namespace ioswitch
