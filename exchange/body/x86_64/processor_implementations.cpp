// x86-64: the byte shuffle (pshufb) came with SSSE3, which the baseline that Debian and
// Windows build for does not include; nearly every processor in use has it, so the block
// conversions and the UTF-8 check by table lookups are built for it apart and chosen when the
// program finds it at run time.
#include <cpuid.h>

#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"
#include "utf8_conversions_ssse3.h"
#include "utf8_validation_ssse3.h"

namespace ioswitch {

namespace {

// Asked once, when a body is first converted or checked, with the one question that matters:
// the compiler's own check would ask the processor dozens of questions at every start of the
// program, each a trip through the hypervisor on a virtual machine, which one switch pays.
bool has_ssse3() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
  }();
  return has;
}

}  // namespace

std::span<const Utf8Conversions> conversions_for_this_processor() {
  static const Utf8Conversions implementations[] = {{"ssse3", ssse3::latin1_to_utf8, ssse3::utf16_to_utf8},
                                                    kGenericConversions};
  return std::span<const Utf8Conversions>(implementations).subspan(has_ssse3() ? 0 : 1);
}

std::span<const Utf8Validation> validations_for_this_processor() {
  static const Utf8Validation implementations[] = {{"ssse3", ssse3::valid_utf8_blocks}, kGenericValidation};
  return std::span<const Utf8Validation>(implementations).subspan(has_ssse3() ? 0 : 1);
}

}  // namespace ioswitch
