// The Windows TLS stream against peers that do not finish a handshake: what it sends first,
// and how it fails when the peer speaks no TLS, stays silent or closes. Handshakes
// that succeed or fail a check run against OpenSSL's server (tls_server_test).
#include <gtest/gtest.h>

#include <optional>

#include "common/failures.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "exchange/transport/tls.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

namespace device = ioswitch::testing;

struct Failure {
  Text kind;
  Text message;
};

// Connects to the device on loopback and runs the handshake for `host`.
std::optional<Failure> handshake_failure(device::ScriptedDevice& dev, const std::string& host, bool address,
                                         TlsLimits limits) {
  SystemResolver resolver;
  SocketConnector connector(resolver);
  connector.start();
  TlsSettings settings;
  settings.host = host;
  settings.host_is_address = address;
  try {
    start_tls(connector.open({u"127.0.0.1", dev.port(), false}), *prepare_tls(settings), settings, limits);
  } catch (const Exception& e) {
    return Failure{e.kind_name(), e.message()};
  }
  return std::nullopt;
}

TEST(WindowsTlsStream, FailsAsItsStepOrAsTheSocketWhenThePeerEndsNoHandshake) {
  struct Case {
    const char* what;
    std::vector<device::Step> script;
    TlsLimits limits;
    Text kind;
    Text message;
  };
  using std::chrono::milliseconds;
  // The device's own script starts at once: it waits for no request head. (A reset is the
  // plain stream's failure; under Wine the scripted device's reset arrives as a close.)
  const Case cases[] = {
      {"plain HTTP on the port",
       {device::pause_ms(200), device::send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"),
        device::close_connection(), device::await_request()},
       {},
       u"ETLSError",
       u"TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
       u"ung\u00FCltige Daten."},
      {"close in the middle",
       {device::pause_ms(200), device::close_connection(), device::await_request()},
       {},
       u"EIdConnClosedGracefully",
       kConnClosedGracefully},
      {"silence past the connect limit",
       {device::await_request()},
       {.handshake = milliseconds(500)},
       u"EIdConnectTimeout",
       kConnectTimeout},
      // The read limit bounds each wait of the handshake too.
      {"silence past the read limit",
       {device::await_request()},
       {.read = milliseconds(500)},
       u"EIdConnectTimeout",
       kConnectTimeout},
  };
  for (const auto& c : cases) {
    device::ScriptedDevice dev(c.script);
    const auto failure = handshake_failure(dev, "localhost", false, c.limits);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(to_utf8(failure->kind), to_utf8(c.kind)) << c.what;
    EXPECT_EQ(to_utf8(failure->message), to_utf8(c.message)) << c.what;
    // What arrived is a TLS handshake record, never HTTP.
    const std::string hello = dev.received();
    ASSERT_GE(hello.size(), 6u) << c.what;
    EXPECT_EQ(hello[0], '\x16') << c.what;
    EXPECT_EQ(hello[5], '\x01') << c.what;
  }
}

TEST(WindowsTlsStream, ServerNameCarriesTheHostNameAndNeverAnAddress) {
  struct Case {
    std::string host;
    bool address;
    bool named;
  };
  const Case cases[] = {
      {"localhost", false, true}, {"device.example", false, true}, {"127.0.0.1", true, false}, {"::1", true, false}};
  for (const auto& c : cases) {
    device::ScriptedDevice dev({device::pause_ms(200), device::close_connection(), device::await_request()});
    handshake_failure(dev, c.host, c.address, {});
    const std::string hello = dev.received();
    EXPECT_EQ(hello.find(c.host) != std::string::npos, c.named) << c.host;
  }
}

}  // namespace
}  // namespace ioswitch
