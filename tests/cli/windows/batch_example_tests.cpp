// docs/examples/garden-lamp.cmd as it ships in the zip (CR LF lines, beside ioswitch.exe and its
// password file), run by the system's cmd.exe against a scripted device and against
// ioswitch-device.exe: the statuses it ends with in ERRORLEVEL, its one line for each, the
// password from a file saved with a byte-order mark, and its status in the ERRORLEVEL of a
// batch file that starts it as the guides show.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/text.h"
#include "tests/cli/expectations.h"
#include "tests/device/device_process.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The file's bytes with LF line ends made CR LF, as the zip holds it.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

void write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// A folder in the temporary folder with garden-lamp.cmd, ioswitch.exe and the password file.
class ExampleFolder {
 public:
  ExampleFolder() {
    wchar_t temporary[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporary);
    // A folder no other test run holds: creating it fails where the name is taken (test
    // programs run side by side, and Wine may give two of them the same process number).
    const std::wstring stem = std::wstring(temporary) + L"garden-lamp-" + std::to_wstring(::GetCurrentProcessId());
    for (unsigned attempt = 0;; ++attempt) {
      folder_ = stem + L"-" + std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt);
      if (::CreateDirectoryW(folder_.c_str(), nullptr)) break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot make a folder in the temporary folder: " << ::GetLastError();
        break;
      }
    }
    std::ifstream source(IOSWITCH_SOURCE_DIR "/docs/examples/garden-lamp.cmd", std::ios::binary);
    std::stringstream text;
    text << source.rdbuf();
    write_file(folder_ + L"\\garden-lamp.cmd", with_crlf(text.str()));
    EXPECT_TRUE(::CopyFileW(wide(program_path()).c_str(), (folder_ + L"\\ioswitch.exe").c_str(), FALSE))
        << ::GetLastError();
    // Notepad's "UTF-8 with BOM", with a trailing blank as `echo secret > file` leaves it.
    write_file(folder_ + L"\\garden-lamp.password", "\xEF\xBB\xBFgeheim \r\n");
  }
  ~ExampleFolder() {
    for (const wchar_t* name : {L"garden-lamp.cmd", L"ioswitch.exe", L"garden-lamp.password", L"caller.cmd"})
      ::DeleteFileW((folder_ + L"\\" + name).c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  ExampleFolder(const ExampleFolder&) = delete;
  ExampleFolder& operator=(const ExampleFolder&) = delete;

  void remove(const wchar_t* name) const { ::DeleteFileW((folder_ + L"\\" + name).c_str()); }

  // Another batch file that starts garden-lamp.cmd as the guides say, with `cmd /c`, and
  // prints the ERRORLEVEL it sees.
  void add_caller() const {
    write_file(folder_ + L"\\caller.cmd",
               "@echo off\r\ncmd /c \"%~dp0garden-lamp.cmd\" %1\r\necho status %ERRORLEVEL%\r\n");
  }

  // Runs `cmd.exe /c SCRIPT STATE` (garden-lamp.cmd or the caller) with the device at this port.
  ChildRun run(const std::string& state, std::uint16_t port, const wchar_t* name = L"garden-lamp.cmd") const {
    const std::wstring device = L"ip=127.0.0.1 port=" + std::to_wstring(port);
    ::SetEnvironmentVariableW(L"GARDEN_LAMP_DEVICE", device.c_str());
    const std::wstring script = folder_ + L"\\" + name;
    const std::u16string line = u"cmd.exe /c \"" + std::u16string(script.begin(), script.end()) + u"\" " +
                                std::u16string(state.begin(), state.end());
    ChildRun run = run_system_command_line(line);
    ::SetEnvironmentVariableW(L"GARDEN_LAMP_DEVICE", nullptr);
    return run;
  }

 private:
  std::wstring folder_;
};

std::string target(const std::string& state) { return "/outputaccess2?PW=geheim&State=" + state + "&"; }

TEST(BatchExample, EndsWithTheOutcomeInErrorlevelAndSaysItInOneLine) {
  const ExampleFolder folder;
  const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nLamp on.";
  {
    // Switched: silent.
    ScriptedDevice device({send(page), close_connection()});
    const ChildRun run = folder.run("on", device.port());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(device.received(), request_bytes(target("ON"), "127.0.0.1:" + std::to_string(device.port())));
  }
  {
    ScriptedDevice device({send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"), close_connection()});
    const ChildRun run = folder.run("off", device.port());
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "garden-lamp off: not switched: the device refused (status 3)\r\n");
  }
  {
    // The device answers nothing within the script's read limit of 5 s: it had the request.
    ScriptedDevice device({pause_ms(9000), close_connection()}, false, std::chrono::seconds(12));
    const ChildRun run = folder.run("toggle", device.port());
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "garden-lamp toggle: no whole answer came, the lamp may have switched (status 6)\r\n");
    EXPECT_EQ(device.received(), request_bytes(target("TOGGLE"), "127.0.0.1:" + std::to_string(device.port())));
  }
  std::uint16_t closed_port = 0;
  {
    ScriptedDevice device({send(page), close_connection()});
    closed_port = device.port();
    folder.run("on", device.port());
  }
  // Nothing listens: refused three times (two retries), then the status.
  const ChildRun down = folder.run("on", closed_port);
  EXPECT_EQ(down.exit_status, 4);
  EXPECT_EQ(down.out, "");
  EXPECT_EQ(down.err, "garden-lamp on: not switched: the device was not reached (status 4)\r\n");
}

TEST(BatchExample, SaysWhatIsMissingBesideIt) {
  struct Case {
    const wchar_t* missing;
    int status;
    std::string line;  // the script's own line, the last on standard error
  };
  const Case cases[] = {
      {L"garden-lamp.password", 7,
       "garden-lamp on: not switched: fix the password file, the TLS settings or the device's certificate first "
       "(status 7)\r\n"},
      // cmd itself complains first, in its own words.
      {L"ioswitch.exe", 9009,
       "garden-lamp on: not switched: ioswitch.exe is missing beside garden-lamp.cmd (status 9009)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const ExampleFolder folder;
    folder.remove(c.missing);
    ScriptedDevice device({close_connection()}, false, std::chrono::seconds(2));
    const ChildRun run = folder.run("on", device.port());
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with(c.line)) << run.err;
    EXPECT_EQ(run.err.find("garden-lamp on:"), run.err.size() - c.line.size()) << run.err;
    EXPECT_FALSE(device.was_contacted());
  }
}

// A TLS setting that stops the run is status 7 too, and the line names it among the causes.
TEST(BatchExample, NamesTheTlsSettingsWhenTheyStopTheRun) {
  const ExampleFolder folder;
  ScriptedDevice device({close_connection()}, false, std::chrono::seconds(2));
  ::SetEnvironmentVariableW(L"IOSWITCH_TLS", L"on");
  ::SetEnvironmentVariableW(L"IOSWITCH_TLS_PIN", L"sha256//not-a-pin");
  const ChildRun run = folder.run("on", device.port());
  ::SetEnvironmentVariableW(L"IOSWITCH_TLS", nullptr);
  ::SetEnvironmentVariableW(L"IOSWITCH_TLS_PIN", nullptr);
  EXPECT_EQ(run.exit_status, 7);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "garden-lamp on: not switched: fix the password file, the TLS settings or the device's certificate first "
            "(status 7)\r\n");
  EXPECT_FALSE(device.was_contacted());
}

// Started with `cmd /c` from another batch file, its status is that batch file's ERRORLEVEL.
TEST(BatchExample, GivesItsStatusToTheBatchFileThatStartsIt) {
  struct Case {
    const wchar_t* missing;  // nullptr: nothing
    int status;
  };
  const Case cases[] = {{nullptr, 3}, {L"garden-lamp.password", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const ExampleFolder folder;
    folder.add_caller();
    if (c.missing != nullptr) folder.remove(c.missing);
    ScriptedDevice device({send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"), close_connection()}, false,
                          std::chrono::seconds(2));
    const ChildRun run = folder.run("off", device.port(), L"caller.cmd");
    EXPECT_EQ(run.out, "status " + std::to_string(c.status) + "\r\n");
    EXPECT_TRUE(run.err.ends_with("(status " + std::to_string(c.status) + ")\r\n")) << run.err;
  }
}

TEST(BatchExample, SwitchesTheSimulatedDevice) {
  const ExampleFolder folder;
  struct Case {
    std::u16string password;  // the device's
    std::string state;
    int status;
    std::string err, logged;
  };
  const Case cases[] = {
      {u"geheim", "on", 0, "", "ON& HTTP/1.1\" 200\n"},
      {u"geheim", "toggle", 0, "", "TOGGLE& HTTP/1.1\" 200\n"},
      {u"anders", "off", 3, "garden-lamp off: not switched: the device refused (status 3)\r\n",
       "OFF& HTTP/1.1\" 403\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    DeviceProcess device({"--outputs", "2", "--password", to_utf8(c.password)});
    const ChildRun run = folder.run(c.state, device.port());
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    device.stop();
    EXPECT_NE(device.log().find(" \"GET /outputaccess2?PW=***&State=" + c.logged), std::string::npos) << device.log();
  }
}

}  // namespace
}  // namespace ioswitch::testing
