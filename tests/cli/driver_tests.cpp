#include "cli/driver.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/failures.h"
#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using testing::FakeConsoleDevice;
using testing::kUsageBytes;
using testing::mask_address;
using Kind = ConsoleDevice::Kind;

// Records that it was asked to connect; the usage cases must never get this far.
class RecordingConnector : public Connector {
 public:
  std::unique_ptr<Stream> open(const Endpoint&) override {
    // Counted before the throw, so that an attempt still shows after the exception has left.
    ++opened;
    throw EIdSocketError(10061, u"Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
  }
  int opened = 0;
};

struct DriverRun {
  int status;
  std::string out;
  std::string err;
  std::size_t out_writes;
};

DriverRun run(const std::vector<Text>& arguments, FakeConsoleDevice& out, RecordingConnector& connector) {
  FakeConsoleDevice err(Kind::Character);
  const int status = run_program(arguments, connector, out, err, u"ioswitch");
  return {status, out.all(), mask_address(err.all()), out.writes.size()};
}

TEST(Driver, UsageTextOnceWhenARequiredSettingIsMissing) {
  // In the last case the empty state= comes after state=on and wins, so a setting that was given
  // counts as missing again.
  const std::vector<Text> cases[] = {
      {},
      {u"output=1", u"state=on"},
      {u"ip=127.0.0.1", u"state=on", u"pwd=x", u"port=1"},
      {u"ip=127.0.0.1", u"output=1"},
      {u"ip=127.0.0.1", u"output=1", u"state=on", u"state="},
  };
  for (const auto& arguments : cases) {
    FakeConsoleDevice out(Kind::Other);
    RecordingConnector connector;
    const DriverRun r = run(arguments, out, connector);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsageBytes);
    EXPECT_EQ(r.out_writes, 1u) << "held for a file or pipe and written at the end";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(connector.opened, 0);
  }
}

TEST(Driver, FailingConsoleEndsInTheLastResortReport) {
  FakeConsoleDevice out(Kind::Character);
  out.fail_with = 101;  // disk full
  RecordingConnector connector;
  // fail_with stays set, so reporting the first failure on the output fails too; that second
  // failure leads to the report on the error device and to status 1.
  const DriverRun r = run({}, out, connector);
  EXPECT_EQ(r.status, 1);
  // The usage text fails at its line end, then the report line of that failure.
  EXPECT_EQ(out.writes, (std::vector<std::string>{kUsageBytes, "EInOutError: Zu wenig Speicherplatz\r\n"}));
  EXPECT_EQ(r.err, testing::last_resort_bytes("EInOutError", "Zu wenig Speicherplatz."));
}

TEST(Driver, LastResortReportGoesOutInTheErrorDevicesCharset) {
  FakeConsoleDevice out(Kind::Missing);
  FakeConsoleDevice err(Kind::Other, "CP1252");
  RecordingConnector connector;
  EXPECT_EQ(run_program({}, connector, out, err, u"io\u00DFswitch"), 1);
  // In one write, so that no other program's output comes between its lines.
  ASSERT_EQ(err.writes.size(), 1u);
  // U+00DF is the single byte DF in CP1252, where UTF-8 would take two, C3 9F.
  EXPECT_EQ(mask_address(err.writes[0]),
            "Exception EInOutError in Modul io\xDFswitch bei ########.\r\nE/A-Fehler 105.\r\n\r\n");
}

// Where the runtime ends the program, with or without an object handled: as ASCII, and with no
// object, the report of memory that ran out (the runtime found no room to raise one).
TEST(Driver, LastResortReportWhereTheRuntimeEndsTheProgram) {
  FakeConsoleDevice nothing_handled(Kind::Other);
  EXPECT_EQ(report_escaped_as_ascii(nothing_handled, u"io\u00DFswitch"), 1);
  EXPECT_EQ(mask_address(nothing_handled.all()),
            "Exception EOutOfMemory in Modul io?switch bei ########.\r\nZu wenig Arbeitsspeicher.\r\n\r\n");
  FakeConsoleDevice failure_handled(Kind::Other);
  try {
    throw EInOutError(105, u"E/A-Fehler 105");
  } catch (...) {
    EXPECT_EQ(report_escaped_as_ascii(failure_handled, u"ioswitch"), 1);
  }
  EXPECT_EQ(mask_address(failure_handled.all()), testing::last_resort_bytes("EInOutError", "E/A-Fehler 105."));
}

}  // namespace
}  // namespace ioswitch
