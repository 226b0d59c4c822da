// The simulated device (ioswitch-device) run as a child process on 127.0.0.1 with a
// free port, and a plain loopback client to talk to it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {

class DeviceProcess {
 public:
  // `options` go to the device after "--port 0"; `environment` entries ("NAME=value")
  // are added to an environment without IOSWITCH_DEVICE_PASSWORD.
  explicit DeviceProcess(std::vector<std::string> options = {}, std::vector<std::string> environment = {});
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // The line the device printed once it was listening, without its line end.
  const std::string& ready_line() const { return ready_line_; }
  bool running();
  // Sends `signal` and waits for the end: the exit status, or 128 + the signal that killed it.
  int stop(int signal);
  // Everything the device wrote to standard error so far.
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::uint16_t port_ = 0;
  std::string ready_line_;
  std::string log_path_;
};

// Runs the device with these arguments alone (--help, --version, options it refuses) to its
// end: what it printed and its exit status.
ProgramRun run_device(const std::vector<std::string>& arguments);

// Connects to 127.0.0.1:port, sends `bytes`, optionally ends the sending side, and
// returns everything received until the device closes (or 10 s pass).
std::string exchange(std::uint16_t port, const std::string& bytes, bool end_sending = false);

// The status code of a reply ("HTTP/1.1 200 OK..." gives 200), 0 for none.
int status_of(const std::string& reply);
// The text after the empty line that ends the head.
std::string body_of(const std::string& reply);
// The value of the first header line with this exact name, empty when absent.
std::string header_of(const std::string& reply, const std::string& name);

}  // namespace ioswitch::testing
