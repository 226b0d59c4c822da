// IOSWITCH_TRACE=on through the real binary: every run of the table prints the same bytes on
// standard output and ends with the same status as without the trace; the trace has a line of
// each kind the run goes through, and the password never stands on standard error in any
// form, whether it came from pwd= or from a file, or the device sent it back.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/cli/expectations.h"
#include "tests/cli/scripting.h"
#include "tests/cli/trace_rows.h"
#include "tests/device/device_process.h"
#include "tests/device/posix/device_client.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"

namespace ioswitch::testing {
namespace {

// A loopback port that refuses every connection: bound, never listening, held for the test.
class RefusingPort {
 public:
  RefusingPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(socket_); }
  std::uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

std::string temporary_file(const std::string& bytes) {
  char path[] = "/tmp/ioswitch-trace-XXXXXX";
  const int descriptor = ::mkstemp(path);
  if (descriptor < 0) throw std::runtime_error("no temporary file");
  ::close(descriptor);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Runs the row once with a fresh device, with the variables and `trace` added.
ProgramRun run_row(const TraceRow& row, const std::vector<std::string>& trace) {
  RowEndpoint<RefusingPort> endpoint(row);
  std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(endpoint.port()), "output=1", "state=on"};
  arguments.insert(arguments.end(), row.extra_arguments.begin(), row.extra_arguments.end());
  std::vector<std::string> variables = row.variables;
  variables.insert(variables.end(), trace.begin(), trace.end());
  ProgramRun run = run_with(arguments, variables);
  endpoint.finish();
  return run;
}

TEST(TraceEndToEnd, EveryRunPrintsAndEndsAsWithoutTheTraceAndNeverShowsThePassword) {
  const std::string password_file = temporary_file(kPassword + "\n");
  const std::string odd_file = temporary_file(kOddPassword + "\n");
  for (const TraceRow& row : trace_rows(password_file, odd_file)) {
    SCOPED_TRACE(row.name);
    const ProgramRun plain = run_row(row, {});
    const ProgramRun traced = run_row(row, {"IOSWITCH_TRACE=on"});
    expect_traced_as_plain(row, {plain.out, plain.err, plain.exit_status},
                           {traced.out, traced.err, traced.exit_status});
  }
  std::remove(password_file.c_str());
  std::remove(odd_file.c_str());
}

TEST(TraceEndToEnd, OffUnsetOrEmptyWritesNothingAndABadValueIsNamed) {
  struct Case {
    std::vector<std::string> variables;
    std::string err;
  };
  const Case cases[] = {
      {{}, ""},
      {{"IOSWITCH_TRACE="}, ""},
      {{"IOSWITCH_TRACE=off"}, ""},
      {{"IOSWITCH_TRACE= off "}, ""},
      {{"IOSWITCH_TRACE=yes"}, "IOSWITCH_TRACE=\"yes\" wird ignoriert: erwartet wird \"on\" oder \"off\".\r\n"},
      {{"IOSWITCH_TRACE=ON"}, "IOSWITCH_TRACE=\"ON\" wird ignoriert: erwartet wird \"on\" oder \"off\".\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(answer(ok_reply("hello")));
    const ProgramRun run = run_with(switch_arguments(device.port(), kPwd), c.variables);
    EXPECT_EQ(run.out, "hello\r\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(TraceEndToEnd, TheSimulatedDevice) {
  DeviceProcess device({"--password", kPassword});
  const std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=2",
                                           "state=on", kPwd};
  const ProgramRun traced = run_with(arguments, {"IOSWITCH_TRACE=on"});
  const ProgramRun plain = run_with(arguments, {});
  // The second run switches the output on again: the same page.
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(traced.exit_status, 0);
  EXPECT_EQ(traced.err.find(kPassword), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find("] > GET /outputaccess2?PW=***&State=ON& HTTP/1.1\r\n"), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find("] Zeichensatz \"utf-8\" aus META charset; Umwandlung: UTF-8"), std::string::npos)
      << traced.err;
}

}  // namespace
}  // namespace ioswitch::testing
