#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "device/ioswitch_device.h"

// The arguments are cut from the command-line text by the rules ioswitch.exe uses, and handed
// on as UTF-8. Standard output and error take the bytes as written, lines ending in LF, as
// on Linux.
int main() {
  const auto* command_line = reinterpret_cast<const char16_t*>(::GetCommandLineW());
  std::vector<std::string> arguments = {"ioswitch-device"};
  for (const ioswitch::Text& argument : ioswitch::command_line_arguments(command_line))
    arguments.push_back(ioswitch::to_utf8(argument));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return ioswitch::device::run_device(static_cast<int>(arguments.size()), pointers.data());
}
