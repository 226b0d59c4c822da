// The Windows connector and stream against a scripted device on loopback.
#include <winsock2.h>  // before windows.h, which it includes itself

#include <gtest/gtest.h>

#include <optional>

#include "common/failures.h"
#include "exchange/http_client.h"
#include "exchange/transport/international_names.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "exchange/transport/windows/host_name_lookup.h"
#include "exchange/transport/windows/winsock.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

namespace device = ioswitch::testing;

constexpr char kHead[] = "GET / HTTP/1.1\r\n\r\n";

// A loopback port on which nothing listens: one the device had, after it has gone.
std::uint16_t closed_port() {
  std::uint16_t port;
  {
    // The inner block destroys the device, and with it the listener, before the port is returned.
    device::ScriptedDevice gone({});
    port = gone.port();
  }
  return port;
}

// Holds copies of the texts, so it can be read after the exception is gone.
struct Failure {
  Text kind;
  Text message;
  Text kind_name() const { return kind; }
};

// Catches the common base Exception, so one helper serves socket errors and early closes alike. An
// empty result means that f raised nothing.
template <typename F>
std::optional<Failure> failure_of(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return Failure{e.kind_name(), e.message()};
  }
  return std::nullopt;
}

// Connects (with or without a connect limit), sends a head and reads up to the close.
std::string exchange_with(const Endpoint& endpoint, TimeLimit connect_limit = kNoTimeLimit) {
  SystemResolver resolver;
  SocketConnector connector(resolver, connect_limit);
  // The connector is started before its first open. The resolver is declared ahead of it and so
  // outlives it.
  connector.start();
  auto stream = connector.open(endpoint);
  stream->send_all(kHead);
  std::string reply;
  char buffer[64];
  while (std::size_t n = stream->receive(buffer)) reply.append(buffer, n);
  return reply;
}

TEST(WindowsTransport, ExchangesOverIpv4AndIpv6WithAndWithoutAConnectLimit) {
  struct Case {
    const char16_t* host;
    bool ipv6;
    TimeLimit connect_limit;
  };
  // The same exchange has to give the same reply whether the connect may wait forever or at most
  // ten seconds.
  const Case cases[] = {
      {u"127.0.0.1", false, kNoTimeLimit},
      {u"localhost", false, kNoTimeLimit},
      {u"::1", true, kNoTimeLimit},
      {u"127.0.0.1", false, std::chrono::milliseconds(10000)},
      {u"::1", true, std::chrono::milliseconds(10000)},
  };
  for (const auto& c : cases) {
    device::ScriptedDevice dev({device::send("ok"), device::close_connection()}, c.ipv6);
    EXPECT_EQ(exchange_with({c.host, dev.port(), c.ipv6}, c.connect_limit), "ok") << to_utf8(c.host);
    EXPECT_EQ(dev.received(), kHead);
  }
}

TEST(WindowsTransport, RefusedConnectionIsSocketError10061WithAndWithoutALimit) {
  // Under a limit a refusal must still be reported as 10061 and not as a connect timeout.
  for (const TimeLimit limit : {kNoTimeLimit, TimeLimit(std::chrono::milliseconds(10000))}) {
    const auto e = failure_of([&] { exchange_with({u"127.0.0.1", closed_port(), false}, limit); });
    ASSERT_TRUE(e) << limit.has_value();
    EXPECT_EQ(e->kind_name(), u"EIdSocketError");
    EXPECT_EQ(e->message, u"Socket-Fehler # 10061Verbindung abgelehnt.\r\n");
  }
}

TEST(WindowsTransport, ClientReportsTheDevicesEarlyCloseAndReceivesUpToTheClose) {
  SystemResolver resolver;
  SocketConnector connector(resolver);
  {
    device::ScriptedDevice dev({device::close_connection()});
    HttpClient client(connector);
    // A close before any reply is a failure for the HTTP client, whereas the bare stream in the
    // next block reports a close as a receive of 0.
    const auto e = failure_of([&] { client.get(u"http://127.0.0.1:" + decimal(dev.port()) + u"/"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind_name(), u"EIdConnClosedGracefully");
    EXPECT_EQ(e->message, u"Die Verbindung wurde erfolgreich geschlossen.");
  }
  {
    // The pause separates the byte from the close: the first receive returns with 1 while the
    // connection is open, and the second has to wait for the close before it returns 0.
    device::ScriptedDevice dev({device::send("x"), device::pause_ms(300), device::close_connection()});
    auto stream = connector.open({u"127.0.0.1", dev.port(), false});
    stream->send_all(kHead);
    char buffer[8];
    EXPECT_EQ(stream->receive(buffer), 1u);
    EXPECT_EQ(stream->receive(buffer), 0u);
    stream.reset();
    EXPECT_TRUE(dev.client_closed());
  }
}

TEST(WindowsTransport, ResolverFindsLocalhostWithEitherLookup) {
  SystemResolver resolver;
  // No connector is opened here that could start Winsock, and name lookups fail until it has been
  // started.
  start_winsock();
  const Lookup found = resolver.lookup("localhost", false);
  EXPECT_EQ(found.error, 0);
  EXPECT_FALSE(found.address.ipv6);
  EXPECT_EQ(found.address.bytes[0], 127);
  // The older lookup, for systems without GetAddrInfoW: IPv4 only; an IPv6 endpoint then
  // finds no address of its family.
  for (const char* name : {"localhost", "127.0.0.1"}) {
    // The older lookup has to accept a number as well as a name, and both must end at 127.0.0.1.
    const Lookup old = lookup_by_host_name(name);
    EXPECT_EQ(old.error, 0) << name;
    EXPECT_FALSE(old.address.ipv6) << name;
    EXPECT_EQ(old.address.bytes[0], 127) << name;
    EXPECT_EQ(old.address.bytes[3], 1) << name;
  }
}

TEST(WindowsTransport, InternationalNamesGoToTheResolverByTheSystemsVersion) {
  // A plain ASCII name stays as it is on every version, so this check stands before the version is
  // known.
  EXPECT_EQ(resolver_name(u"device.example"), "device.example");
  // Version 6.2 on converts names itself; before it the system's IDNA conversion does.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // RtlGetVersion is fetched from ntdll.dll at run time. It gives the real version, where
  // GetVersionEx may report an older one to a program whose manifest does not name the running
  // system.
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  // The call reads this size to know which structure it was given, so it must be set first.
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_EQ(get_version(&version), 0);
  // Major and minor are compared as a pair: 6.1 gives false, 6.2 and 10.0 give true.
  const bool converts = version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
  // The literal is split because a hexadecimal escape takes every hex digit that follows: in one
  // piece, the c of "cher" would be read as part of \xBC.
  const std::string utf8 = std::string("b\xC3\xBC") + "cher.example";
  EXPECT_EQ(resolver_name(u"b\u00FCcher.example"), converts ? utf8 : "xn--bcher-kva.example");
}

}  // namespace
}  // namespace ioswitch
