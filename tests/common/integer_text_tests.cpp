/*
 * Checks the parsing of decimal and hexadecimal integers from text into 32 and 64 bits, with forms
 * and limits listed beside the expected value. Text that does not fit gives no value rather than a
 * clamped one.
 */
#include "common/integer_text.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

// Leading blanks pass, but a leading tab or a trailing blank does not. Hexadecimal digits may fill
// all 32 bits and are read as two's complement, so $FFFFFFFF is -1, while decimal 2147483648 is
// already out of range.
TEST(IntegerText, Forms) {
  struct Case {
    Text text;
    std::optional<std::int32_t> value;
  };
  // clang-format off
  const Case cases[] = {
      {u"200", 200},        {u"  42", 42},           {u"+7", 7},          {u"-1", -1},
      {u"$1F", 31},         {u"x1f", 31},            {u"X10", 16},        {u"0x1f90", 8080},
      {u"0X10", 16},        {u"-$10", -16},          {u"$FFFFFFFF", -1},  {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"2147483648", std::nullopt},   {u"$100000000", std::nullopt}, {u"", std::nullopt},
      {u"+", std::nullopt}, {u"0x", std::nullopt},  {u"12 ", std::nullopt}, {u"1.5", std::nullopt},
      {u"abc", std::nullopt}, {u"--1", std::nullopt}, {u"\t1", std::nullopt},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(parse_int32(c.text), c.value) << to_utf8(c.text);
}

TEST(IntegerText, SixtyFourBits) {
  EXPECT_EQ(parse_int64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_int64(u"9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_int64(u"$FFFFFFFFFFFFFFFF"), -1);
  // 2 to the power of 32 needs 33 bits, so a detour through a 32-bit value would show here.
  EXPECT_EQ(parse_int64(u"4294967296"), 4294967296LL);
}

}  // namespace
}  // namespace ioswitch
