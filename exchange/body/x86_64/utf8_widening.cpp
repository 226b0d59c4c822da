// x86-64: the byte shuffle (pshufb) came with SSSE3, which the baseline that Debian and
// Windows build for does not include; nearly every processor in use has it, so the block
// conversions are built for it apart and chosen when the program finds it at run time.
#include "exchange/body/utf8_widening.h"

#include "utf8_widening_ssse3.h"

namespace ioswitch {

namespace {

bool has_ssse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

}  // namespace

std::size_t widen_latin1(const unsigned char* bytes, std::size_t size, char*& out) {
  return has_ssse3() ? widen_latin1_ssse3(bytes, size, out) : 0;
}

std::size_t widen_utf16(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  return has_ssse3() ? widen_utf16_ssse3(bytes, units, big_endian, out) : 0;
}

}  // namespace ioswitch
