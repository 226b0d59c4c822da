#include "exchange/body/utf8_widening.h"

#include <cpuid.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ioswitch {
namespace {

// Asked of the processor here on its own, so that a fault in the program's own finding shows.
bool processor_has_ssse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

TEST(Utf8Widening, TheBlockConversionsForSsse3ComeFirstWhereTheProcessorHasIt) {
  std::vector<std::string> names;
  for (const Widening& way : widenings()) names.emplace_back(way.name);
  const std::vector<std::string> expected =
      processor_has_ssse3() ? std::vector<std::string>{"ssse3", "generic"} : std::vector<std::string>{"generic"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace ioswitch
