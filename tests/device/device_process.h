// The simulated device (ioswitch-device) run as a child process on 127.0.0.1 with a free
// port: what it printed once it was listening, its log, and its end. posix/ and windows/
// start and end the process; what the device tells is read here.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {

class DeviceProcess {
 public:
  // `options` follow "--address 127.0.0.1 --port 0" on the device's command line: on POSIX
  // systems each is one argument; on Windows each is command-line text (UTF-8) put after one
  // blank as it is, so that an option quotes what it wants quoted. `environment` entries
  // ("NAME=value") are added to an environment without IOSWITCH_DEVICE_PASSWORD (POSIX systems
  // only: on Windows the device inherits the test's environment, and entries are refused).
  explicit DeviceProcess(std::vector<std::string> options = {}, std::vector<std::string> environment = {});
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // The line the device printed once it was listening, without its line end.
  const std::string& ready_line() const { return ready_line_; }
  bool running();
  // Ends the device and waits until it has gone, so that its log is whole: by `signal` on
  // POSIX systems, at once on Windows. The exit status, or 128 + the signal that ended it.
  int stop(int signal = SIGTERM);
  // Everything the device wrote to standard error so far.
  std::string log() const;

 private:
  // Keeps the line the device printed once it was listening, and the port it names.
  void take_ready_line(std::string line);

  std::uintptr_t process_ = 0;  // the process's number, or its handle on Windows
  int status_ = -1;             // once it has ended
  std::uint16_t port_ = 0;
  std::string ready_line_;
  std::filesystem::path log_path_;
};

// The arguments before the options: a numeric loopback address and a port the system picks.
inline const std::vector<std::string> kDeviceListenArguments = {"--address", "127.0.0.1", "--port", "0"};

}  // namespace ioswitch::testing
