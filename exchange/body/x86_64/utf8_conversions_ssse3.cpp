// Built with -mssse3 (see exchange/body/CMakeLists.txt). The program gets two names from it,
// the functions in ioswitch::ssse3; everything else it compiles (the block templates and the
// lane helpers) has internal linkage, so that no function built here for SSSE3 can take the
// place of one built for the baseline, at any optimisation level. The test
// extension_symbols reads the object's symbols and fails on any other name it gives.
#include "utf8_conversions_ssse3.h"

#include "exchange/body/utf8_conversion_blocks.h"
#include "ssse3_shuffle.h"

namespace ioswitch::ssse3 {

std::size_t latin1_to_utf8(const unsigned char* bytes, std::size_t size, char*& out) {
  return conversion::latin1_to_utf8<Ssse3>(bytes, size, out);
}

std::size_t utf16_to_utf8(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  return conversion::utf16_to_utf8<Ssse3>(bytes, units, big_endian, out);
}

}  // namespace ioswitch::ssse3
