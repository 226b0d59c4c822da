// ioswitch-device.exe run as a child process on 127.0.0.1 with a free port.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ioswitch::testing {

// IOSWITCH_DEVICE_BINARY as a Windows path.
std::u16string device_path();

class DeviceProcess {
 public:
  // `options` follow "--address 127.0.0.1 --port 0" on the device's command line.
  explicit DeviceProcess(const std::u16string& options = u"");
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // The line the device printed once it was listening, without its line end.
  const std::string& ready_line() const { return ready_line_; }
  // Ends the device and waits until it has gone, so that its log is whole.
  void stop();
  // Everything the device wrote to standard error so far.
  std::string log() const;

 private:
  HANDLE process_ = nullptr;
  std::uint16_t port_ = 0;
  std::string ready_line_;
  std::wstring log_path_;
};

}  // namespace ioswitch::testing
