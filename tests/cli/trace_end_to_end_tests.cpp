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
#include "tests/support/posix/latin1_locale.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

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
  std::vector<std::string> arguments{"ip=" + row.host, "port=" + std::to_string(endpoint.port()), "output=1",
                                     "state=on"};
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

// In a Latin-1 locale the password "gr\xFCn" comes as one byte a character, from pwd= and from
// a file; the device sends it back in that form, in UTF-8 and as the request sent it ("gr?n").
// The trace shows none of them, in its own Latin-1 lines.
TEST(TraceEndToEnd, APasswordOutsideAsciiInALatin1LocaleIsMaskedInEveryForm) {
  const Latin1Locale locale;
  if (!locale.made()) IOSWITCH_CANNOT_RUN_HERE() << Latin1Locale::not_made();
  const std::string typed =
      "gr\xFC"
      "n";
  const std::string file = temporary_file(typed + "\n");
  const std::string reply = "HTTP/1.1 200 OK\r\nX-Latin1: " + typed + "\r\nX-Utf8: gr\xC3\xBCn\r\nX-Sent: gr?n\r\n" +
                            "Content-Length: 4\r\nConnection: close\r\n\r\n" + typed;
  for (const std::vector<std::string>& source :
       {std::vector<std::string>{}, std::vector<std::string>{"IOSWITCH_PASSWORD_FILE=" + file}}) {
    const TraceRow row{"Latin-1",
                       answer(reply),
                       source.empty() ? std::vector<std::string>{"pwd=" + typed} : std::vector<std::string>{},
                       source,
                       {"] > GET /outputaccess1?PW=***&State=ON& HTTP/1.1\r\n", "] < X-Latin1: ***\r\n",
                        "] < X-Utf8: ***\r\n", "] < X-Sent: ***\r\n"},
                       {typed, "gr?n", "gr\xC3\xBCn", "gr\\xFCn", "gr\\xC3\\xBCn"}};
    SCOPED_TRACE(source.empty() ? "pwd=" : "file");
    TraceRun runs[2];
    for (const bool trace : {false, true}) {
      ScriptedDevice device(row.script);
      std::vector<std::string> environment = locale.environment();
      environment.insert(environment.end(), row.variables.begin(), row.variables.end());
      if (trace) environment.push_back("IOSWITCH_TRACE=on");
      std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1",
                                         "state=on"};
      arguments.insert(arguments.end(), row.extra_arguments.begin(), row.extra_arguments.end());
      const ProgramRun run = run_binary(arguments, StdoutMode::Pipe, environment);
      device.received();
      runs[trace] = {run.out, run.err, run.exit_status};
    }
    // The body, the password's own bytes, is the device's answer and stands on standard output.
    EXPECT_EQ(runs[0].out, typed + "\r\n");
    expect_traced_as_plain(row, runs[0], runs[1]);
  }
  std::remove(file.c_str());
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
