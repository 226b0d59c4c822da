// x86-64: the byte shuffle (pshufb) came with SSSE3, which the baseline that Debian and
// Windows build for does not include; nearly every processor in use has it, so the block
// conversions are built for it apart and chosen when the program finds it at run time.
#include "exchange/body/utf8_widening.h"

#include "utf8_widening_ssse3.h"

namespace ioswitch {

std::span<const Widening> widenings() {
  static const Widening ways[] = {{"ssse3", ssse3::widen_latin1, ssse3::widen_utf16}, kGenericWidening};
  static const bool has_ssse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return std::span<const Widening>(ways).subspan(has_ssse3 ? 0 : 1);
}

}  // namespace ioswitch
