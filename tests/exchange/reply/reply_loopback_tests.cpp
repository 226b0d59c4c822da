// The reply rules over a real loopback connection, through the client.
#include <gtest/gtest.h>

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/http_client.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/exchange/reply/loopback_get.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

TEST(ReplyOverLoopback, BodiesArriveInPieces) {
  device::ScriptedDevice dev({device::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
                                           "Content-Type: text/plain; charset=utf-8\r\n\r\n4\r\nab"),
                              device::pause_ms(50), device::send("\xC3\xA9\r\n0\r\n"), device::pause_ms(50),
                              device::send("\r\n")});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"");
  EXPECT_EQ(r.text, u"ab\u00E9");
  EXPECT_EQ(r.code, 200);
  // The script never closes the connection itself, so the close has to come from the client.
  EXPECT_TRUE(dev.client_closed());
}

TEST(ReplyOverLoopback, ResetInsideTheBodyIsASocketError) {
  // Without a length the body runs to the close, so the reset strikes while it is being read and
  // its error replaces the 404 failure.
  device::ScriptedDevice dev(
      {device::send("HTTP/1.1 404 Not Found\r\n\r\npartial"), device::pause_ms(50), device::reset_connection()});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"EIdSocketError");
  EXPECT_EQ(r.message, u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n");
}

TEST(ReplyOverLoopback, CloseBeforeTheHeadIsComplete) {
  // No empty line follows the status line, so the head is unfinished and the 200 already received
  // does not count as a reply.
  device::ScriptedDevice dev({device::send("HTTP/1.1 200 OK\r\n"), device::close_connection()});
  const Result r = get(dev);
  EXPECT_EQ(r.kind, u"EIdConnClosedGracefully");
  EXPECT_EQ(r.message, u"Die Verbindung wurde erfolgreich geschlossen.");
}

}  // namespace
}  // namespace ioswitch
