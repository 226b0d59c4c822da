// IOSWITCH_TRACE=on through the real ioswitch.exe: the table of runs that the POSIX build
// plays too, each printing and ending as without the trace, with no form of the password on
// standard error, whose lines come in the OEM code page.
// Windows Sockets' header before windows.h, as it must come.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/cli/trace_rows.h"
#include "tests/cli/windows/end_to_end.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

// A loopback port that refuses every connection: bound, never listening, held for the test.
class RefusingPort {
 public:
  RefusingPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::closesocket(socket_); }
  std::uint16_t port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

std::u16string from_utf8_text(const std::string& utf8) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<wchar_t*>(text.data()),
                        length);
  return text;
}

// A UTF-8 text in the OEM code page, which standard error's lines take.
std::string oem(const std::string& utf8) {
  const std::u16string text = from_utf8_text(utf8);
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_OEMCP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_OEMCP, 0, wide, size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// A file in the temporary folder with these bytes; removed with the object.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes) {
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    if (::GetTempFileNameW(folder, L"trc", 0, name) == 0) throw std::runtime_error("no temporary file");
    path_ = name;
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!ok) throw std::runtime_error("temporary file not written");
  }
  ~TemporaryFile() { ::DeleteFileW(path_.c_str()); }
  // The path in UTF-8, as the table takes it.
  std::string utf8() const {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, path_.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path_.c_str(), -1, bytes.data(), length, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
  }

 private:
  std::wstring path_;
};

TraceRun run_row(const TraceRow& row, bool trace) {
  RowEndpoint<RefusingPort> endpoint(row);
  std::u16string arguments = u"ip=127.0.0.1 port=" + text(std::to_string(endpoint.port())) + u" output=1 state=on";
  for (const std::string& argument : row.extra_arguments) arguments += u" " + from_utf8_text(argument);
  // The names and values the variables point at, which outlive them.
  std::vector<std::wstring> held;
  held.reserve(2 * row.variables.size() + 2);
  std::vector<std::unique_ptr<EnvironmentVariable>> set;
  std::vector<std::string> variables = row.variables;
  if (trace) variables.push_back("IOSWITCH_TRACE=on");
  for (const std::string& variable : variables) {
    const std::size_t equals = variable.find('=');
    const std::u16string name = from_utf8_text(variable.substr(0, equals));
    const std::u16string value = from_utf8_text(variable.substr(equals + 1));
    held.emplace_back(name.begin(), name.end());
    const wchar_t* name_text = held.back().c_str();
    held.emplace_back(value.begin(), value.end());
    set.push_back(std::make_unique<EnvironmentVariable>(name_text, held.back().c_str()));
  }
  const ChildRun run = run_arguments(arguments);
  endpoint.finish();
  return {run.out, run.err, run.exit_status};
}

TEST(WindowsTraceEndToEnd, EveryRunPrintsAndEndsAsWithoutTheTraceAndNeverShowsThePassword) {
  const TemporaryFile password_file(kPassword + "\n");
  const TemporaryFile odd_file(kOddPassword + "\n");
  for (const TraceRow& row : trace_rows(password_file.utf8(), odd_file.utf8())) {
    SCOPED_TRACE(row.name);
    const TraceRun plain = run_row(row, false);
    const TraceRun traced = run_row(row, true);
    expect_traced_as_plain(row, plain, traced, oem);
  }
}

}  // namespace
}  // namespace ioswitch::testing
