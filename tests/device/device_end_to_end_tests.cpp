// ioswitch against the simulated device: the well-behaved device that the demo and the
// manual page promise, run as its own process on loopback.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/device/device_process.h"
#include "tests/device/posix/device_client.h"
#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {
namespace {

ProgramRun switch_output(const DeviceProcess& device, const std::string& output, const std::string& state,
                         const std::string& password) {
  return run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=" + output, "state=" + state,
                     "pwd=" + password});
}

TEST(IoswitchWithSimulatedDevice, PrintsTheStatusPageOfEachSwitch) {
  DeviceProcess device({"--outputs", "3"}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  struct Case {
    std::string output, state;
    std::string now;  // the output's state afterwards
  };
  const std::vector<Case> cases = {
      {"2", "on", "ON"},
      {"3", "toggle", "ON"},
      {"3", "Toggle", "OFF"},
      {"2", "off", "OFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + c.state);
    const ProgramRun run = switch_output(device, c.output, c.state, "Geheim");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.ends_with("</html>\n\r\n")) << run.out;
    EXPECT_NE(run.out.find("<li>Output " + c.output + ": " + c.now + "</li>"), std::string::npos) << run.out;
    // Byte for byte the page that the device sends for the state the output is now in, then CR LF.
    const std::string same = "GET /outputaccess" + c.output + "?PW=Geheim&State=" + c.now + "& HTTP/1.1\r\n\r\n";
    EXPECT_EQ(run.out, body_of(exchange(device.port(), same)) + "\r\n");
  }
}

TEST(IoswitchWithSimulatedDevice, ReportsTheDevicesRefusals) {
  DeviceProcess device({"--outputs", "3"}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  struct Case {
    std::string output, state, password, report;
  };
  const std::vector<Case> cases = {
      {"1", "on", "geheim", "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n"},
      {"4", "on", "Geheim", "EIdHTTPProtocolException: HTTP/1.1 404 Not Found\r\n"},
      {"1", "blink", "Geheim", "EIdHTTPProtocolException: HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const ProgramRun run = switch_output(device, c.output, c.state, c.password);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
  ASSERT_EQ(device.stop(SIGTERM), 0);
  EXPECT_EQ(device.log().find("Geheim"), std::string::npos) << device.log();
}

}  // namespace
}  // namespace ioswitch::testing
