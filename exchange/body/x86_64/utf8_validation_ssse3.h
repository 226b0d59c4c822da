// The UTF-8 check by table lookups for x86-64 processors with SSSE3, built for that
// extension; called only where the processor has it.
#pragma once

#include <cstddef>

namespace ioswitch::ssse3 {

// See Utf8Validation::valid_blocks.
std::size_t valid_utf8_blocks(const unsigned char* bytes, std::size_t at, std::size_t n);

}  // namespace ioswitch::ssse3
