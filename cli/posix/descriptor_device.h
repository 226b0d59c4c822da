// The console device of a POSIX process: standard output or standard error.
#pragma once

#include "cli/console.h"

namespace ioswitch {

// Standard output or standard error of this process.
class DescriptorDevice : public ConsoleDevice {
 public:
  // open_at_start is false when the descriptor was closed when the program started; it may
  // since be held by a stand-in that must never receive output.
  DescriptorDevice(int fd, bool open_at_start) : fd_(fd), open_at_start_(open_at_start) {}
  Kind kind() override;
  std::string charset() override;
  int write(std::string_view bytes) override;

 private:
  int fd_;
  bool open_at_start_;
};

// The code of the console's failure report for the error number of a failed write.
int console_error_code(int error_number);

}  // namespace ioswitch
