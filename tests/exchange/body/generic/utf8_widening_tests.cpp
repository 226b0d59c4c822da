/*
 * Checks that widenings() lists a single way, named "generic", so an added or renamed one fails
 * the test.
 */
#include "exchange/body/utf8_widening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ioswitch {
namespace {

TEST(Utf8Widening, ProcessorsWithoutAByteShuffleHaveTheGenericWayAlone) {
  std::vector<std::string> names;
  for (const Widening& way : widenings()) names.emplace_back(way.name);
  EXPECT_EQ(names, std::vector<std::string>{"generic"});
}

}  // namespace
}  // namespace ioswitch
