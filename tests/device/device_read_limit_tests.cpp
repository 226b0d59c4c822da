// ioswitch against a simulated device that answers late: the read limit decides whether the
// answer is waited for, and a stop signal ends the device's delay.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/device/device_process.h"
#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {
namespace {

TEST(IoswitchWithSimulatedDevice, SlowDeviceAndTheReadLimit) {
  struct Case {
    std::string delay_ms;
    std::vector<std::string> environment;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"400", {}, true},                                   // no limit: the answer is waited for
      {"400", {"IOSWITCH_READ_TIMEOUT_MS=5000"}, true},    // it comes within the limit
      {"60000", {"IOSWITCH_READ_TIMEOUT_MS=300"}, false},  // it does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay_ms + (c.environment.empty() ? "" : " " + c.environment.front()));
    DeviceProcess device({"--outputs", "2", "--answer-delay-ms", c.delay_ms});
    std::vector<std::string> environment = default_environment();
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const ProgramRun run = run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"},
                                      StdoutMode::Pipe, environment);
    if (c.answered) {
      EXPECT_NE(run.out.find("<li>Output 1: ON</li>"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n");
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    // A stop signal ends the device's delay too.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.stop(SIGTERM), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace ioswitch::testing
