// ioswitch.exe with IOSWITCH_TLS=on against devices that end no handshake, and TLS settings
// that send nothing; the handshakes that succeed or fail a check run against OpenSSL's server
// (the table of tests/support/tls_cases.tsv).
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/cli/windows/end_to_end.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

TEST(WindowsTlsEndToEnd, PeersThatEndNoHandshakeGiveTheirReportAndStatus) {
  // The three variables live until the test ends, so the child of each case inherits them. Their
  // destructors then remove them, and the next test starts without IOSWITCH_TLS.
  EnvironmentVariable tls(L"IOSWITCH_TLS", L"on");
  EnvironmentVariable outcome(L"IOSWITCH_EXIT_STATUS", L"outcome");
  // The limit is longer than the 200 ms pauses in the scripts, so the first two devices act before
  // it passes. The third neither sends nor closes, and the child runs into the limit.
  EnvironmentVariable limit(L"IOSWITCH_CONNECT_TIMEOUT_MS", L"500");
  struct Case {
    const char* what;
    std::vector<Step> script;  // the device's own script starts at once: it waits for no request
    std::u16string out;
    int status;
  };
  const Case cases[] = {
      {"plain HTTP on the port",
       {pause_ms(200), send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"), close_connection(),
        await_request()},
       u"ETLSError: TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
       u"ung\u00FCltige Daten.\r\n",
       7},
      {"a close in the middle",
       {pause_ms(200), close_connection(), await_request()},
       u"EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n",
       4},
      {"silence past the connect limit",
       {await_request()},
       u"EIdConnectTimeout: Zeit\u00FCberschreitung der Verbindung.\r\n",
       4},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(c.script);
    const ChildRun run = run_arguments(u"ip=localhost port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(c.out)) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
    // What went out is a TLS handshake record, never the request.
    const std::string received = device.received();
    // 0x16 is the content type of a TLS handshake record. If nothing arrived, substr gives an
    // empty string and the comparison fails instead of throwing.
    EXPECT_EQ(received.substr(0, 1), "\x16") << c.what;
    EXPECT_EQ(received.find("GET "), std::string::npos) << c.what;
  }
}

TEST(WindowsTlsEndToEnd, APinOrCaFileWithoutTlsOnSendsNothing) {
  EnvironmentVariable outcome(L"IOSWITCH_EXIT_STATUS", L"outcome");
  const std::u16string not_on =
      u" ist gesetzt, aber IOSWITCH_TLS nicht \"on\": Es wird nichts unverschl\u00FCsselt gesendet.\r\n";
  struct Case {
    const wchar_t* variable;
    const wchar_t* value;
    std::u16string out;
  };
  const Case cases[] = {
      {L"IOSWITCH_TLS_PIN", L"sha256//o7p04hW826JodAIg/tA/ITbWYgvoqt2RYUOrk3Sv6DU=",
       u"ETLSError: IOSWITCH_TLS_PIN" + not_on},
      {L"IOSWITCH_TLS_CA_FILE", L"ca.pem", u"ETLSError: IOSWITCH_TLS_CA_FILE" + not_on},
  };
  for (const auto& c : cases) {
    // Set inside the loop, so the pin is gone again before the CA file case runs and each report
    // can name only its own variable.
    EnvironmentVariable setting(c.variable, c.value);
    // The device is ready to answer ok, so a request sent in plain text would show as "ok" and
    // status 0 in place of the ETLSError report and 7.
    ScriptedDevice device(answer(ok_reply("ok")), false, std::chrono::milliseconds(500));
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(c.out));
    EXPECT_EQ(run.exit_status, 7);
    device.received();
    EXPECT_FALSE(device.was_contacted());
  }
}

}  // namespace
}  // namespace ioswitch::testing
