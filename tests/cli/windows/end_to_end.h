// What the end-to-end tests of ioswitch.exe share: texts as a child receives them, and the
// environment it inherits.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/scripted_device.h"

namespace ioswitch::testing {

inline std::u16string text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::u16string port_of(ScriptedDevice& device) { return text(std::to_string(device.port())); }

// A text in the ANSI code page, as a file or a pipe receives it.
inline std::string ansi(const std::u16string& text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, size, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  return bytes;
}

// Sets an environment variable of this process, which the child inherits, while it lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    ::SetEnvironmentVariableW(name, value);
  }
  ~EnvironmentVariable() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

}  // namespace ioswitch::testing
