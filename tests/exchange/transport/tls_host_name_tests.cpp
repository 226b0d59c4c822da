#include "exchange/transport/tls_host_name.h"

#include <gtest/gtest.h>

#include "common/failures.h"

namespace ioswitch {
namespace {

TEST(TlsHostName, AddressesAsTheResolverReadsThem) {
  struct Case {
    Text host;
    const char* address;  // nullptr: a name
  };
  const Case cases[] = {
      {u"127.0.0.1", "127.0.0.1"},
      {u"127.1", "127.0.0.1"},
      {u"10.1.2", "10.1.0.2"},
      {u"2130706433", "127.0.0.1"},
      {u"0x7f000001", "127.0.0.1"},
      {u"0X7F.1", "127.0.0.1"},
      // Four parts are the lookup's own reading, in decimal, which it connects to.
      {u"0177.0.0.1", "177.0.0.1"},
      {u"0x7f.0.0.1", "127.0.0.1"},
      // Fewer parts the resolver reads, octal after a 0.
      {u"017.1", "15.0.0.1"},
      {u"0", "0.0.0.0"},
      {u"255.255.255.255", "255.255.255.255"},
      {u"4294967295", "255.255.255.255"},
      {u"1.16777215", "1.255.255.255"},
      {u"1.2.65535", "1.2.255.255"},
      // Not addresses: the resolver looks these up as names.
      {u"4294967296", nullptr},
      {u"1.16777216", nullptr},
      {u"1.2.65536", nullptr},
      {u"256.1", nullptr},
      {u"1.2.3.256", nullptr},
      {u"1.2.3.4.5", nullptr},
      {u"08", nullptr},
      {u"0x", nullptr},
      {u"1..2", nullptr},
      {u".1", nullptr},
      {u"1.2.3.4.", nullptr},
      {u"0xg", nullptr},
      {u"1.2.3.4a", nullptr},
      {u"localhost", nullptr},
      {u"", nullptr},
  };
  for (const auto& c : cases) {
    const TlsHost host = tls_host({c.host, 443, false});
    EXPECT_EQ(host.is_address, c.address != nullptr) << to_utf8(c.host);
    if (c.address != nullptr) {
      EXPECT_EQ(host.text, c.address) << to_utf8(c.host);
    }
  }
}

TEST(TlsHostName, NamesWithoutTheirTrailingDotAndIpv6InItsPlainForm) {
  struct Case {
    Text host;
    bool ipv6;
    std::string text;
    bool is_address;
  };
  const Case cases[] = {
      {u"host.example.test.", false, "host.example.test", false},
      {u"host.example.test", false, "host.example.test", false},
      {u"localhost.", false, "localhost", false},
      // Only one dot goes: a name that ends in two is still refused by the name check.
      {u"host.example.test..", false, "host.example.test.", false},
      {u".", false, ".", false},
      {u"::1", true, "0:0:0:0:0:0:0:1", true},
      {u"2001:DB8::a", true, "2001:db8:0:0:0:0:0:a", true},
      // A name in brackets is no address: a name it stays, and the lookup refuses it.
      {u"host.example", true, "host.example", false},
  };
  for (const auto& c : cases) {
    const TlsHost host = tls_host({c.host, 443, c.ipv6});
    EXPECT_EQ(host.text, c.text) << to_utf8(c.host);
    EXPECT_EQ(host.is_address, c.is_address) << to_utf8(c.host);
  }
}

}  // namespace
}  // namespace ioswitch
