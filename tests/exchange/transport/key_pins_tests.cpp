/*
 * Checks the text form of key pins both ways: pin_text writes one pin as a prefix and base64, and
 * parse_pins reads a list separated by semicolons. A pin computed in code and the same pin as a
 * literal serve as the known pair. A single bad entry makes parse_pins refuse the whole list.
 */
#include "exchange/transport/key_pins.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

// The bytes all differ, so one swapped or dropped would show; the largest, 31 * 8 + 3 = 251, still
// fits a byte.
KeyPin counting_pin() {
  KeyPin pin{};
  for (std::size_t i = 0; i < pin.size(); ++i) pin[i] = static_cast<unsigned char>(i * 8 + 3);
  return pin;
}

// The 32 bytes 3, 11, 19, ..., 251 through base64(1).
constexpr char kCountingPin[] = "sha256//AwsTGyMrMztDS1NbY2tze4OLk5ujq7O7w8vT2+Pr8/s=";

TEST(KeyPins, TextIsSha256AndBase64) {
  EXPECT_EQ(pin_text(counting_pin()), kCountingPin);
  // 32 bytes are ten groups of three and two over: 44 characters, the last a single "=".
  EXPECT_EQ(pin_text(KeyPin{}), "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
}

TEST(KeyPins, ListsReadBackInOrder) {
  const Text one = from_ascii(kCountingPin);
  const Text zero = u"sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const auto single = parse_pins(one);
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, std::vector<KeyPin>{counting_pin()});
  const auto two = parse_pins(zero + u";" + one);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<KeyPin>{KeyPin{}, counting_pin()}));
}

TEST(KeyPins, TextsOutOfTheFormAreRefused) {
  const Text good = from_ascii(kCountingPin);
  // In the entry ending in "t=", s is 44 (101100) and t is 45 (101101); the two lowest bits carry
  // no data and must be zero.
  const Text refused[] = {
      u"",
      good + u";",                                                   // an empty entry
      u";" + good,                                                   //
      good + u" ",                                                   // blanks inside the list
      u"SHA256//" + good.substr(8),                                  // the prefix is exact
      u"sha1//" + good.substr(8),                                    //
      good.substr(8),                                                // no prefix
      good.substr(0, good.size() - 1),                               // no "="
      good.substr(0, good.size() - 2) + u"==",                       // 31 bytes
      good + u"A",                                                   // too long
      u"sha256//AwsTGyMrMztDS1NbY2tze4OLk5ujq7O7w8vT2+Pr8/t=",       // bits beyond the 32 bytes
      u"sha256//AwsTGyMrMztDS1NbY2tze4OLk5ujq7O7w8vT2-Pr8/s=",       // URL-safe alphabet
      u"sha256//AwsTGyMrMz\u00C4DS1NbY2tze4OLk5ujq7O7w8vT2+Pr8/s=",  // not ASCII
  };
  for (const Text& text : refused) EXPECT_FALSE(parse_pins(text)) << to_utf8(text);
}

}  // namespace
}  // namespace ioswitch
