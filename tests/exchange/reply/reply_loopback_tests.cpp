// The reply rules over a real loopback connection, through the client.
#include <gtest/gtest.h>

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/http_client.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

namespace device = ioswitch::testing;

struct Result {
  Text text;
  std::int32_t code = 0;
  Text kind;
  Text message;
  Text failing_body;
};

Result get(device::ScriptedDevice& dev) {
  SystemResolver resolver;
  SocketConnector connector(resolver);
  HttpClient http(connector);
  Result r;
  try {
    if (const auto body = http.get(u"http://127.0.0.1:" + decimal(dev.port()) + u"/outputaccess1?PW=&State=ON&"))
      r.text = decode_text(body->bytes, body->decoding);
    r.code = http.status_code();
  } catch (const EIdHTTPProtocolException& e) {
    r.kind = e.kind_name();
    r.message = e.message();
    r.failing_body = e.body;
  } catch (const Exception& e) {
    r.kind = e.kind_name();
    r.message = e.message();
  }
  return r;
}

TEST(ReplyOverLoopback, RedirectBodyIsReadOnlyWhenItComesWithinTheWait) {
  // The body comes long after the wait: the failure does not wait for it.
  device::ScriptedDevice slow({device::send("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"), device::pause_ms(8000),
                               device::send("late"), device::close_connection()});
  const Result late = get(slow);
  EXPECT_EQ(late.kind, u"EIdHTTPProtocolException");
  EXPECT_EQ(late.message, u"HTTP/1.1 301 Moved");
  EXPECT_EQ(late.failing_body, u"");

  device::ScriptedDevice quick({device::send("HTTP/1.1 302 Found\r\n\r\n"), device::pause_ms(200),
                                device::send("moved"), device::close_connection()});
  const Result soon = get(quick);
  EXPECT_EQ(soon.message, u"HTTP/1.1 302 Found");
  EXPECT_EQ(soon.failing_body, u"moved");
}

TEST(ReplyOverLoopback, BodiesArriveInPieces) {
  device::ScriptedDevice dev({device::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
                                           "Content-Type: text/plain; charset=utf-8\r\n\r\n4\r\nab"),
                              device::pause_ms(50), device::send("\xC3\xA9\r\n0\r\n"), device::pause_ms(50),
                              device::send("\r\n")});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"");
  EXPECT_EQ(r.text, u"ab\u00E9");
  EXPECT_EQ(r.code, 200);
  EXPECT_TRUE(dev.client_closed());
}

TEST(ReplyOverLoopback, ResetInsideTheBodyIsASocketError) {
  device::ScriptedDevice dev(
      {device::send("HTTP/1.1 404 Not Found\r\n\r\npartial"), device::pause_ms(50), device::reset_connection()});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"EIdSocketError");
  EXPECT_EQ(r.message, u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n");
}

TEST(ReplyOverLoopback, CloseBeforeTheHeadIsComplete) {
  device::ScriptedDevice dev({device::send("HTTP/1.1 200 OK\r\n"), device::close_connection()});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"EIdConnClosedGracefully");
  EXPECT_EQ(r.message, u"Die Verbindung wurde erfolgreich geschlossen.");
}

}  // namespace
}  // namespace ioswitch
