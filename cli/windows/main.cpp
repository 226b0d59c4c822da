#include <windows.h>

#include <optional>

#include "cli/command_line.h"
#include "cli/driver.h"
#include "cli/system_run.h"
#include "cli/windows/handle_device.h"

namespace {

ioswitch::TextView wide_text(const wchar_t* text) {
  return text == nullptr ? ioswitch::TextView() : ioswitch::TextView(reinterpret_cast<const char16_t*>(text));
}

// The program's file name without its directories, for the last-resort report.
ioswitch::Text program_file_name() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (const auto separator = path.find_last_of(L"\\/"); separator != std::wstring::npos) path.erase(0, separator + 1);
  return ioswitch::Text(wide_text(path.c_str()));
}

// An environment variable's value; nothing when it is unset.
std::optional<ioswitch::Text> environment_value(ioswitch::TextView variable) {
  const ioswitch::Text name(variable);
  const auto* wide_name = reinterpret_cast<const wchar_t*>(name.c_str());
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return ioswitch::Text(wide_text(value.c_str()));
    }
    value.resize(length);
  }
}

}  // namespace

int main() {
  ioswitch::HandleDevice standard_output(ioswitch::HandleDevice::Role::Output);
  ioswitch::HandleDevice standard_error(ioswitch::HandleDevice::Role::Error);
  try {
    // The arguments are cut from the one command-line text by the program's own rules, not
    // the C runtime's, so that a batch file's quoting means the same on every system.
    const auto arguments = ioswitch::command_line_arguments(wide_text(::GetCommandLineW()));
    // File names go to the system's file functions as UTF-8 (the TLS code widens them again).
    return ioswitch::run_on_system_connections(
        arguments, environment_value, [](ioswitch::TextView name) { return ioswitch::to_utf8(name); }, standard_output,
        standard_error, program_file_name());
  } catch (...) {
    // Memory ran out before the run began: the program's name from a buffer of its own.
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    ioswitch::TextView name(reinterpret_cast<const char16_t*>(path), length < MAX_PATH ? length : 0);
    if (const auto separator = name.find_last_of(u"\\/"); separator != ioswitch::TextView::npos)
      name.remove_prefix(separator + 1);
    return ioswitch::report_escaped(standard_error, name);
  }
}
