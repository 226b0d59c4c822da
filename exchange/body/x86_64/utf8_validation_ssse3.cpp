// Built with -mssse3 (see exchange/body/CMakeLists.txt). The program gets one name from it,
// the function in ioswitch::ssse3; everything else it compiles (the block templates and the
// lane helpers) has internal linkage, so that no function built here for SSSE3 can take the
// place of one built for the baseline, at any optimisation level. The test
// extension_symbols reads the object's symbols and fails on any other name it gives.
#include "utf8_validation_ssse3.h"

#include "exchange/body/utf8_validation_blocks.h"
#include "ssse3_shuffle.h"

namespace ioswitch::ssse3 {

std::size_t valid_utf8_blocks(const unsigned char* bytes, std::size_t at, std::size_t n) {
  return validation::valid_blocks_by_lookups<Ssse3>(bytes, at, n);
}

}  // namespace ioswitch::ssse3
