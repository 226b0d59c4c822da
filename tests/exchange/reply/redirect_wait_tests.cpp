// The wait before a redirect's body, over a real loopback connection, through the client.
#include <gtest/gtest.h>

#include "tests/exchange/reply/loopback_get.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

// Which bodies are read is in the reply tests (ReplyRedirect); here the wait ends over a real
// connection, and both ways end in the redirect's failure.
TEST(ReplyOverLoopback, RedirectFailsWhetherItsBodyComesWithinTheWaitOrAfter) {
  // The body comes long after the wait: the failure does not wait for it.
  device::ScriptedDevice slow({device::send("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"), device::pause_ms(8000),
                               device::send("late"), device::close_connection()});
  const Result late = get(slow);
  EXPECT_EQ(late.kind, u"EIdHTTPProtocolException");
  EXPECT_EQ(late.message, u"HTTP/1.1 301 Moved");

  device::ScriptedDevice quick({device::send("HTTP/1.1 302 Found\r\n\r\n"), device::pause_ms(200),
                                device::send("moved"), device::close_connection()});
  const Result soon = get(quick);
  EXPECT_EQ(soon.message, u"HTTP/1.1 302 Found");
}

}  // namespace
}  // namespace ioswitch
