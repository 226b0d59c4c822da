/*
 * Checks the parsing of IPv6 texts into their 16 bytes, high byte of each group first. The whole
 * text must be an address: a trailing blank, a zone or a port makes it invalid, and so does a bare
 * IPv4 address.
 */
#include "common/ip_address.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

TEST(IpAddress, Ipv6TextsAndTheirBytes) {
  struct Case {
    const char16_t* text;
    // An empty optional means the text must be refused, which keeps a refusal apart from "::",
    // whose 16 bytes are all zero.
    std::optional<Bytes> bytes;
  };
  // "::" fills up to eight groups: 2001:DB8::a:0 writes four, so four zero groups go in between.
  // It must stand for at least one, hence seven groups and "::" pass but eight do not. A dotted
  // tail counts as two groups: six before it fit, seven make nine.
  const Case cases[] = {
      {u"::", Bytes{}},
      {u"::1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {u"1::", Bytes{0, 1}},
      {u"2001:DB8::a:0", Bytes{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0}},
      {u"1:2:3:4:5:6:7:8", Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {u"0001:02:3::ffff", Bytes{0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {u"::ffff:192.0.2.10", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 10}},
      {u"1:2:3:4:5:6:1.2.3.4", Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
      {u"1:2:3:4:5:6:7::", Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
      {u"", std::nullopt},
      {u":", std::nullopt},
      {u":::", std::nullopt},
      {u":1::", std::nullopt},
      {u"1:", std::nullopt},
      {u"1::2::3", std::nullopt},
      {u"1:2:3:4:5:6:7:8:9", std::nullopt},
      {u"1:2:3:4:5:6:7:8::", std::nullopt},
      {u"1:2:3:4:5:6:7", std::nullopt},
      {u"12345::", std::nullopt},
      {u"g::", std::nullopt},
      {u"::1 ", std::nullopt},
      {u"::1%1", std::nullopt},
      {u"1.2.3.4", std::nullopt},
      {u"::1.2.3", std::nullopt},
      {u"::1.2.3.256", std::nullopt},
      {u"::1.2.3.04", std::nullopt},
      {u"::1.2.3.4:5", std::nullopt},
      {u"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
      {u"::\uFF11", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ipv6_address(c.text), c.bytes) << to_utf8(c.text);
}

}  // namespace
}  // namespace ioswitch
