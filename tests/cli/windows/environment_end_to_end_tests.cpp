// ioswitch.exe takes its time limits, its exit status and its connection retries from the
// environment, as on Linux; each case waits out a limit or a retry.
// Windows Sockets' header (through the refusing port) before windows.h, as it must come.
// clang-format off
#include "tests/support/scripted_device.h"
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/cli/windows/end_to_end.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

TEST(WindowsEndToEnd, TimeLimitsComeFromTheEnvironment) {
  {
    // A device that stays silent far longer than the read limit.
    ScriptedDevice device({pause_ms(5000), close_connection()});
    EnvironmentVariable limit(L"IOSWITCH_READ_TIMEOUT_MS", L"200");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(u"EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
  {
    // An unusable value is named on standard error and means no limit.
    ScriptedDevice device(answer(ok_reply("ok")));
    EnvironmentVariable limit(L"IOSWITCH_CONNECT_TIMEOUT_MS", L"zehn");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, "ok\r\n");
    EXPECT_EQ(run.err,
              "IOSWITCH_CONNECT_TIMEOUT_MS=\"zehn\" wird ignoriert: erwartet wird eine ganze Zahl von Millisekunden "
              "von -1 bis 2147483647.\r\n");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, OutcomeStatusFromTheEnvironment) {
  EnvironmentVariable outcome(L"IOSWITCH_EXIT_STATUS", L"outcome ");
  struct Case {
    const char* what;
    std::vector<Step> script;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"switched", answer(ok_reply("ok")), "ok\r\n", 0},
      {"wrong password", answer("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"),
       "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n", 3},
      {"closed without a reply",
       {close_connection()},
       "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n",
       6},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(c.script);
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=toggle");
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
  }
  {
    // The read limit passes after the device has logged the request: it may have switched.
    ScriptedDevice device({pause_ms(5000), close_connection()});
    EnvironmentVariable limit(L"IOSWITCH_READ_TIMEOUT_MS", L"200");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(u"EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n"));
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_TRUE(device.was_contacted());
  }
  const ChildRun usage = run_arguments(u"ip=127.0.0.1");
  EXPECT_EQ(usage.out, kUsageBytes);
  EXPECT_EQ(usage.exit_status, 2);
  const RefusingPort refusing;
  const ChildRun refused =
      run_arguments(u"ip=127.0.0.1 port=" + text(std::to_string(refusing.port())) + u" output=1 state=on");
  EXPECT_EQ(refused.out, "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n");
  EXPECT_EQ(refused.exit_status, 4);
}

TEST(WindowsEndToEnd, RefusedConnectionIsTriedAgain) {
  // Nothing listens: one retry after one second, then the refusal as usual.
  const RefusingPort refusing;
  EnvironmentVariable retries(L"IOSWITCH_CONNECT_RETRIES", L" 1 ");
  const DWORD start = ::GetTickCount();
  const ChildRun run =
      run_arguments(u"ip=127.0.0.1 port=" + text(std::to_string(refusing.port())) + u" output=1 state=on");
  EXPECT_EQ(run.out, "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_GE(::GetTickCount() - start, 900u);
  // A device that received the request is not sent a second one.
  ScriptedDevice device({close_connection()});
  const ChildRun closed = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  EXPECT_EQ(closed.out, "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n");
  EXPECT_EQ(device.received(),
            request_bytes("/outputaccess1?PW=&State=ON&", "127.0.0.1:" + std::to_string(device.port())));
}

}  // namespace
}  // namespace ioswitch::testing
