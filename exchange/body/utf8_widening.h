// Bytes and UTF-16 units to UTF-8 many at a time, where the processor offers a byte shuffle;
// where it does not, these read nothing and the caller goes on one character at a time.
// Both give exactly the bytes the character-by-character way gives.
#pragma once

#include <cstddef>

namespace ioswitch {

// Bytes read one per character, from the start of `size` bytes, in blocks while at least
// sixteen remain; `out` has room for two bytes per byte. Returns how many bytes it read;
// `out` moves past what it wrote.
std::size_t widen_latin1(const unsigned char* bytes, std::size_t size, char*& out);

// 16-bit units, from the start of `units` units, in blocks while at least sixteen remain, up
// to the first block that holds a surrogate; `out` has room for three bytes per unit. Returns
// how many units it read; `out` moves past what it wrote.
std::size_t widen_utf16(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out);

}  // namespace ioswitch
