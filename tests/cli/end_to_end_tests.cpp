// The real binary without a device: usage text and console failures.
#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/support/run_program.h"

namespace ioswitch::testing {
namespace {

TEST(EndToEnd, UsageTextIsCompleteOnAPipeAndAFile) {
  for (StdoutMode mode : {StdoutMode::Pipe, StdoutMode::File}) {
    const ProgramRun run = run_binary({"ip=127.0.0.1", "state=on"}, mode);
    EXPECT_EQ(run.out, kUsageBytes);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(EndToEnd, DevFullFailsTheUsageTextThenTheReportLine) {
  const ProgramRun run = run_binary({}, StdoutMode::DevFull);
  EXPECT_EQ(mask_address(run.err), last_resort_bytes("EInOutError", "Zu wenig Speicherplatz."));
  EXPECT_EQ(run.exit_status, 1);
}

TEST(EndToEnd, ClosedStandardOutputGives105) {
  const ProgramRun run = run_binary({"output=1"}, StdoutMode::Closed);
  EXPECT_EQ(mask_address(run.err), last_resort_bytes("EInOutError", "E/A-Fehler 105."));
  EXPECT_EQ(run.exit_status, 1);
}

TEST(EndToEnd, ReaderThatHasGoneFailsTheUsageTextThenTheReportLine) {
  // A failed write is a failure like any other, never a silent kill by a signal nor a loss
  // that ends with status 0.
  const ProgramRun run = run_binary({}, StdoutMode::BrokenPipe);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(mask_address(run.err), last_resort_bytes("EInOutError", "E/A-Fehler 32."));
  EXPECT_EQ(run.exit_status, 1);
}

}  // namespace
}  // namespace ioswitch::testing
