#include <cpuid.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"
#include "tests/exchange/body/implementation_names.h"

namespace ioswitch {
namespace {

using testing::implementation_names;

// Asked of the processor here on its own, so that a fault in the program's own finding shows.
bool processor_has_ssse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

TEST(ProcessorImplementations, TheImplementationsForSsse3ComeFirstWhereTheProcessorHasIt) {
  const std::vector<std::string> expected =
      processor_has_ssse3() ? std::vector<std::string>{"ssse3", "generic"} : std::vector<std::string>{"generic"};
  EXPECT_EQ(implementation_names(conversions_for_this_processor()), expected);
  EXPECT_EQ(implementation_names(validations_for_this_processor()), expected);
}

}  // namespace
}  // namespace ioswitch
