/*
 * Checks that on processors without a byte shuffle the lists of UTF-8 conversions and validations
 * hold one entry, the generic one, so neither list is ever empty there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"
#include "tests/exchange/body/implementation_names.h"

namespace ioswitch {
namespace {

using testing::implementation_names;

TEST(ProcessorImplementations, ProcessorsWithoutAByteShuffleHaveTheGenericImplementationsAlone) {
  const std::vector<std::string> expected{"generic"};
  EXPECT_EQ(implementation_names(conversions_for_this_processor()), expected);
  EXPECT_EQ(implementation_names(validations_for_this_processor()), expected);
}

}  // namespace
}  // namespace ioswitch
