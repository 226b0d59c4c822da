// x86-64: the byte shuffle (pshufb) came with SSSE3, which the baseline that Debian and
// Windows build for does not include; nearly every processor in use has it, so the block
// conversions are built for it apart and chosen when the program finds it at run time.
#include "exchange/body/utf8_widening.h"

#include <cpuid.h>

#include "utf8_widening_ssse3.h"

namespace ioswitch {

std::span<const Widening> widenings() {
  static const Widening ways[] = {{"ssse3", ssse3::widen_latin1, ssse3::widen_utf16}, kGenericWidening};
  // Asked once, when a body is first converted, with the one question that matters: the
  // compiler's own check would ask the processor dozens of questions at every start of the
  // program, each a trip through the hypervisor on a virtual machine, which one switch pays.
  static const bool has_ssse3 = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
  }();
  return std::span<const Widening>(ways).subspan(has_ssse3 ? 0 : 1);
}

}  // namespace ioswitch
