// The real binary without a device: the usage text, whole on a pipe and in a file. What a
// standard output that fails gets is in tests/robustness/output_fault_tests.cpp.
#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/support/posix/run_program.h"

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

}  // namespace
}  // namespace ioswitch::testing
