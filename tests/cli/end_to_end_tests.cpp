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

TEST(EndToEnd, ReaderThatHasGoneIsAnUnreportedLastWrite) {
  // The usage text is held for a pipe and written at the end, where its failure goes unreported.
  const ProgramRun run = run_binary({}, StdoutMode::BrokenPipe);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
}  // namespace ioswitch::testing
