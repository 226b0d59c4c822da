/*
 * Checks that on arm64 the lists of UTF-8 widenings and validations both hold the NEON way first
 * and the generic one after it, with nothing else.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/body/utf8_validation.h"
#include "exchange/body/utf8_widening.h"
#include "tests/exchange/body/way_names.h"

namespace ioswitch {
namespace {

using testing::way_names;

TEST(BlockWays, TheWaysForNeonComeFirst) {
  // Every arm64 processor has NEON.
  const std::vector<std::string> expected{"neon", "generic"};
  EXPECT_EQ(way_names(widenings()), expected);
  EXPECT_EQ(way_names(validations()), expected);
}

}  // namespace
}  // namespace ioswitch
