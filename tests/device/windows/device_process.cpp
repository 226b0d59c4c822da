#include "tests/device/windows/device_process.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {

namespace {

constexpr DWORD kStopLimitMs = 10000;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

std::string read_line(HANDLE pipe) {
  std::string line;
  char c = 0;
  DWORD n = 0;
  while (line.size() < 200 && ::ReadFile(pipe, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

std::u16string device_path() { return windows_path(IOSWITCH_DEVICE_BINARY); }

DeviceProcess::DeviceProcess(const std::u16string& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  check(::GetTempPathW(MAX_PATH + 1, directory) > 0, "GetTempPath");
  check(::GetTempFileNameW(directory, L"dev", 0, name) != 0, "GetTempFileName");
  log_path_ = name;
  const HANDLE log = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  check(log != INVALID_HANDLE_VALUE, "CreateFile");
  HANDLE out_read, out_write;
  check(::CreatePipe(&out_read, &out_write, &inherit, 0), "CreatePipe");
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  const std::u16string path = device_path();
  std::u16string line = u"\"" + path + u"\" --address 127.0.0.1 --port 0";
  if (!options.empty()) line += u" " + options;
  try {
    process_ = start_child(&path, line, out_write, log);
  } catch (...) {
    ::CloseHandle(log);
    ::CloseHandle(out_write);
    ::CloseHandle(out_read);
    throw;
  }
  ::CloseHandle(log);
  ::CloseHandle(out_write);
  ready_line_ = read_line(out_read);
  ::CloseHandle(out_read);
  const auto blank = ready_line_.rfind(' ');
  if (blank != std::string::npos) port_ = static_cast<std::uint16_t>(std::atoi(ready_line_.c_str() + blank + 1));
}

DeviceProcess::~DeviceProcess() {
  stop();
  ::CloseHandle(process_);
  ::DeleteFileW(log_path_.c_str());
}

void DeviceProcess::stop() {
  ::TerminateProcess(process_, 255);
  ::WaitForSingleObject(process_, kStopLimitMs);
}

std::string DeviceProcess::log() const {
  const HANDLE file =
      ::CreateFileW(log_path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char chunk[4096];
  DWORD n = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  ::CloseHandle(file);
  return bytes;
}

}  // namespace ioswitch::testing
