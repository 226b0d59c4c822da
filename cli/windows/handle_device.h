// The console device of a Windows process: standard output or standard error as a handle.
#pragma once

#include <windows.h>

#include "cli/console.h"

namespace ioswitch {

// Its charset is "CP" and the number of a Windows code page (see TextEncoder).
class HandleDevice : public ConsoleDevice {
 public:
  enum class Role { Output, Error };
  explicit HandleDevice(Role role) : role_(role) {}

  // GetFileType: a character device (a console, NUL), a file or a pipe, or no valid handle.
  Kind kind() override;
  // Standard output: the console's output code page for a character device, else the ANSI
  // code page. Standard error: the OEM code page.
  std::string charset() override;
  // Every byte with WriteFile; the system's error number of a failed write (112 for a full
  // disk, 232 for a pipe whose reader has gone, ...), 105 without a valid handle.
  int write(std::string_view bytes) override;

 private:
  HANDLE handle() const;
  Role role_;
};

// The code page for standard output: console_code_page for a character device (0 means no
// console is attached, and then the ANSI code page stands in), else the ANSI code page.
unsigned output_code_page(bool character_device, unsigned console_code_page, unsigned ansi_code_page);

}  // namespace ioswitch
