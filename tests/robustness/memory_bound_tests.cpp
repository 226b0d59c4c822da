// Hostile replies measured for memory through the real binary on loopback: floods that no
// rule asks to keep cost nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robustness/hostile_device.h"

namespace ioswitch::testing {
namespace {

TEST(HostileReplies, MemoryStaysBoundedWhereNothingIsPrinted) {
  // A child's peak resident size includes what it had before exec, which is this process:
  // the floods are therefore made by the device as it sends them. The sanitizer's
  // quarantine of freed memory is kept small so that the program's own use shows.
  std::vector<std::string> environment = default_environment();
  environment.push_back("ASAN_OPTIONS=quarantine_size_mb=1");
  auto run_case = [&](const char* name, std::vector<Step> script, const std::string& out) {
    ScriptedDevice device(std::move(script));
    const ProgramRun run = run_against(device, {}, environment);
    EXPECT_EQ(run.out, out) << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(run.exit_status, 0) << name;
  };
  run_case("baseline", {send(kOk + "Content-Length: 2\r\n\r\nok"), close_connection()}, "ok\r\n");
  const long baseline = largest_child_kib();

  run_case(
      "a million interim replies (34 MB)",
      {send_repeated("HTTP/1.1 100 Continue\r\nX-N: 1\r\n\r\n", 1000000), send(kOk + "Content-Length: 2\r\n\r\nok")},
      "ok\r\n");
  run_case("announced sizes reserve nothing", {send(kChunked + "7fffffff\r\nabc"), close_connection()}, kClosedReport);
  run_case("endless header block", {send(kOk), send_repeated("X-Filler: x\r\n", 2000000)}, kTooLongReport);
  run_case("64 MiB after a short counted body",
           {send(kOk + "Content-Length: 2\r\n\r\nok"), send_repeated(std::string(1 << 20, 'x'), 64)}, "ok\r\n");
  run_case("64 MiB that no body rule asks for",
           {send("HTTP/1.1 204 No Content\r\n\r\n"), send_repeated(std::string(1 << 20, 'x'), 64)}, "");
  run_case("64 MiB body of a failing reply, up to the close",
           {send("HTTP/1.1 404 Not Found\r\n\r\n"), send_repeated(std::string(1 << 20, 'x'), 64), close_connection()},
           protocol_report("HTTP/1.1 404 Not Found"));
  // Generous: a few MiB of growth are fine, holding a flood is not.
  EXPECT_LT(largest_child_kib(), baseline + 16 * 1024) << "baseline " << baseline << " KiB";
}

}  // namespace
}  // namespace ioswitch::testing
