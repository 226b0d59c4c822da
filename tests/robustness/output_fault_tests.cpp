// Standard output that cannot take the program's text: every fault, for each of the three
// things the program writes (usage text, body, report line of a failure).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/cli/expectations.h"
#include "tests/robustness/hostile_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

const std::string kBigBody(100000, 'b');  // more than the console holds before it writes

struct Output {
  StdoutMode mode;
  std::string path;  // StdoutMode::File: the file to write to
};

// What each of the three outputs leaves behind.
struct Outcome {
  std::string out;
  std::string err;
  int exit_status;
};

ProgramRun run_with(const std::vector<std::string>& arguments, const Output& output) {
  return run_binary(arguments, output.mode, default_environment(), false, output.path);
}

void expect_outcomes(const Output& output, const Outcome& usage, const Outcome& body, const Outcome& report,
                     const char* name) {
  const ProgramRun usage_run = run_with({"output=1"}, output);
  EXPECT_EQ(usage_run.out, usage.out) << name << ": usage";
  EXPECT_EQ(mask_address(usage_run.err), usage.err) << name << ": usage";
  EXPECT_EQ(usage_run.exit_status, usage.exit_status) << name << ": usage";

  ScriptedDevice answering({send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + kBigBody), close_connection()});
  const ProgramRun body_run =
      run_with({"ip=127.0.0.1", "port=" + std::to_string(answering.port()), "output=1", "state=on"}, output);
  EXPECT_EQ(body_run.out, body.out) << name << ": body";
  EXPECT_EQ(mask_address(body_run.err), body.err) << name << ": body";
  EXPECT_EQ(body_run.exit_status, body.exit_status) << name << ": body";

  ScriptedDevice closing({close_connection()});
  const ProgramRun report_run =
      run_with({"ip=127.0.0.1", "port=" + std::to_string(closing.port()), "output=1", "state=on"}, output);
  EXPECT_EQ(report_run.out, report.out) << name << ": report line";
  EXPECT_EQ(mask_address(report_run.err), report.err) << name << ": report line";
  EXPECT_EQ(report_run.exit_status, report.exit_status) << name << ": report line";
}

TEST(OutputFaults, DevFullClosedAndBrokenPipe) {
  // A character device gets every line at its end: the failed write is reported, and the
  // report of that fails in turn.
  const Outcome full{"", last_resort_bytes("EInOutError", "Zu wenig Speicherplatz."), 1};
  expect_outcomes({StdoutMode::DevFull, ""}, full, full, full, "/dev/full");
  const Outcome closed{"", last_resort_bytes("EInOutError", "E/A-Fehler 105."), 1};
  expect_outcomes({StdoutMode::Closed, ""}, closed, closed, closed, "closed");
  // A pipe gets what is held when the buffer fills and at each check: the failed write is
  // reported like on a character device.
  const Outcome gone{"", last_resort_bytes("EInOutError", "E/A-Fehler 32."), 1};
  expect_outcomes({StdoutMode::BrokenPipe, ""}, gone, gone, gone, "reader gone");

  // A body shorter than what the console holds is written at its line end or at the check,
  // not when the buffer fills: its failure is reported all the same.
  const struct {
    StdoutMode mode;
    const Outcome& outcome;
    const char* name;
  } short_bodies[] = {{StdoutMode::DevFull, full, "/dev/full"},
                      {StdoutMode::Closed, closed, "closed"},
                      {StdoutMode::BrokenPipe, gone, "reader gone"}};
  for (const auto& c : short_bodies) {
    ScriptedDevice answering({send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nthe body"), close_connection()});
    const ProgramRun run =
        run_binary({"ip=127.0.0.1", "port=" + std::to_string(answering.port()), "output=1", "state=on"}, c.mode);
    EXPECT_EQ(run.out, c.outcome.out) << c.name << ": short body";
    EXPECT_EQ(mask_address(run.err), c.outcome.err) << c.name << ": short body";
    EXPECT_EQ(run.exit_status, c.outcome.exit_status) << c.name << ": short body";
  }
}

TEST(OutputFaults, FileSizeLimitAndSlowNonBlockingPipe) {
  // A file at its size limit (ulimit -f) takes what fits; the write beyond it fails with EFBIG
  // (reported as "E/A-Fehler 27"), and the report of that fails in turn. The process is never
  // ended by SIGXFSZ.
  const Outcome usage{kUsageBytes, "", 0};
  const Outcome report{kClosedReport, "", 0};
  expect_outcomes({StdoutMode::SizeLimitedFile, ""}, usage,
                  {kBigBody.substr(0, kFileSizeLimit), last_resort_bytes("EInOutError", "E/A-Fehler 27."), 1}, report,
                  "file-size limit");
  // A pipe left non-blocking whose reader lags behind: a full pipe is waited for, nothing is lost.
  expect_outcomes({StdoutMode::SlowNonBlockingPipe, ""}, usage, {kBigBody + "\r\n", "", 0}, report,
                  "slow non-blocking pipe");
}

// A small tmpfs of its own, mounted for the test (needs the right to mount).
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ioswitch-fullfs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8k") != 0) {
      const int error = errno;
      ::rmdir(dir_.c_str());
      dir_.clear();
      IOSWITCH_CANNOT_RUN_HERE() << "cannot mount a tmpfs here (" << std::strerror(error)
                                 << "); /dev/full stands in for it";
    }
  }
  void TearDown() override {
    if (dir_.empty()) return;
    ::umount2(dir_.c_str(), MNT_DETACH);
    ::rmdir(dir_.c_str());
  }
  // Fills the file system up to `room` bytes (a multiple of the page size).
  void leave_room(std::size_t room) {
    ::unlink((dir_ + "/filler").c_str());
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    const std::string page(4096, 'f');
    std::size_t written = 0;
    while (written + room < 8192 && filler.write(page.data(), page.size())) written += page.size();
    filler.close();
  }
  Output output() const { return {StdoutMode::File, dir_ + "/out"}; }

  std::string dir_;
};

TEST_F(FullFileSystem, NothingFitsAndTheLossIsReported) {
  leave_room(0);
  const Outcome full{"", last_resort_bytes("EInOutError", "Zu wenig Speicherplatz."), 1};
  expect_outcomes(output(), full, full, full, "full file system");
}

TEST_F(FullFileSystem, BodyIsCutWhereTheSpaceEnds) {
  leave_room(4096);
  ScriptedDevice answering({send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + kBigBody), close_connection()});
  const ProgramRun run =
      run_with({"ip=127.0.0.1", "port=" + std::to_string(answering.port()), "output=1", "state=on"}, output());
  // The cut body is no success: its failure is reported, and the report line fails in turn.
  EXPECT_EQ(run.out, kBigBody.substr(0, 4096));
  EXPECT_EQ(mask_address(run.err), last_resort_bytes("EInOutError", "Zu wenig Speicherplatz."));
  EXPECT_EQ(run.exit_status, 1);
}

}  // namespace
}  // namespace ioswitch::testing
