// Hostile replies measured for memory through the real binary on loopback: floods that no
// rule asks to keep cost nothing, and bodies larger than the memory the program may use end
// in a report, never in a crash.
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

TEST(HostileReplies, BodiesLargerThanTheMemoryLimit) {
  IOSWITCH_SKIP_UNDER_SANITIZER();
  if (programs_are_emulated()) GTEST_SKIP() << "under qemu-user the address-space limit bounds the emulator";
  // 256 MiB of address space against 400 MiB bodies: a body that is never shown is read
  // through the input buffer and costs nothing; one that would be printed cannot be held,
  // and that is reported like any other failure, with exit status 0.
  const ChildLimits limits{256ULL << 20};
  const std::string mebibyte(1 << 20, 'x');
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::string out;
  };
  const Case cases[] = {
      {"unshown 202 body, counted",
       {send("HTTP/1.1 202 Accepted\r\nContent-Length: 419430400\r\n\r\n"), send_repeated(mebibyte, 400)},
       ""},
      {"unshown 206 body, up to the close",
       {send("HTTP/1.1 206 Partial\r\n\r\n"), send_repeated(mebibyte, 400), close_connection()},
       ""},
      {"failing body",
       {send("HTTP/1.1 500 Oops\r\n\r\n"), send_repeated(mebibyte, 400), close_connection()},
       protocol_report("HTTP/1.1 500 Oops")},
      {"shown body, counted",
       {send(kOk + "Content-Length: 419430400\r\n\r\n"), send_repeated(mebibyte, 400)},
       kOutOfMemoryReport},
      {"shown body, chunked",
       {send(kChunked), send_repeated("100000\r\n" + mebibyte + "\r\n", 400)},
       kOutOfMemoryReport},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(c.script);
    const ProgramRun run = run_against(device, {}, default_environment(), limits);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.signal, 0) << c.name;
  }
}

}  // namespace
}  // namespace ioswitch::testing
