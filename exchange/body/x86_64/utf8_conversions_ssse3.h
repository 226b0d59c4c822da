// The block conversions for x86-64 processors with SSSE3, built for that extension; called
// only where the processor has it.
#pragma once

#include <cstddef>

namespace ioswitch::ssse3 {

std::size_t latin1_to_utf8(const unsigned char* bytes, std::size_t size, char*& out);
std::size_t utf16_to_utf8(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out);

}  // namespace ioswitch::ssse3
