/*
 * Runs the device as a background child through the Windows API. The constructor gives it a pipe
 * for standard output and a temporary file for standard error, then blocks until the ready line
 * arrives. The process handle stays open until the destructor, since running() and stop() both
 * work through it, and a status_ below 0 means that no exit code has been taken yet.
 */
#include "tests/device/device_process.h"

#include <windows.h>

#include <stdexcept>

#include "common/text.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {

namespace {

constexpr DWORD kStopLimitMs = 10000;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Has no time limit: it returns at the line end, at 200 characters, or when the last write end of
// the pipe is closed.
std::string read_line(HANDLE pipe) {
  std::string line;
  char c = 0;
  DWORD n = 0;
  while (line.size() < 200 && ::ReadFile(pipe, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
  return line;
}

HANDLE handle_of(std::uintptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

DeviceProcess::DeviceProcess(std::vector<std::string> options, std::vector<std::string> environment) {
  check(environment.empty(), "the device's environment is the test's own on Windows");
  // Makes the log and both pipe ends inheritable; the read end is taken out again below, as it
  // belongs to this process alone.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  check(::GetTempPathW(MAX_PATH + 1, directory) > 0, "GetTempPath");
  check(::GetTempFileNameW(directory, L"dev", 0, name) != 0, "GetTempFileName");
  log_path_ = name;
  // The sharing flags let a test open the log while the device still writes to it.
  const HANDLE log = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  check(log != INVALID_HANDLE_VALUE, "CreateFile");
  HANDLE out_read, out_write;
  check(::CreatePipe(&out_read, &out_write, &inherit, 0), "CreatePipe");
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  const std::u16string path = windows_path(IOSWITCH_DEVICE_BINARY);
  std::u16string line = u"\"" + path + u"\"";
  for (const std::string& argument : kDeviceListenArguments) line += u" " + from_utf8(argument);
  for (const std::string& option : options) line += u" " + from_utf8(option);
  try {
    process_ = reinterpret_cast<std::uintptr_t>(start_child(&path, line, out_write, log));
  } catch (...) {
    ::CloseHandle(log);
    ::CloseHandle(out_write);
    ::CloseHandle(out_read);
    // No destructor runs for an object whose constructor throws, so the handles are closed here
    // first.
    throw;
  }
  ::CloseHandle(log);
  ::CloseHandle(out_write);
  // This process has closed its own write end by now; otherwise a device that exits without a line
  // would leave the read waiting forever.
  take_ready_line(read_line(out_read));
  ::CloseHandle(out_read);
}

DeviceProcess::~DeviceProcess() {
  stop();
  ::CloseHandle(handle_of(process_));
  ::DeleteFileW(log_path_.c_str());
}

bool DeviceProcess::running() { return status_ < 0 && ::WaitForSingleObject(handle_of(process_), 0) == WAIT_TIMEOUT; }

// The signal number is ignored. Terminating a process that has already ended fails and changes
// nothing, so its own exit code is read; one ended here gives 255. Later calls return the stored
// status.
int DeviceProcess::stop(int) {
  if (status_ < 0) {
    ::TerminateProcess(handle_of(process_), 255);
    ::WaitForSingleObject(handle_of(process_), kStopLimitMs);
    DWORD code = 255;
    ::GetExitCodeProcess(handle_of(process_), &code);
    status_ = static_cast<int>(code);
  }
  return status_;
}

}  // namespace ioswitch::testing
