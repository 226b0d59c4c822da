// ioswitch-device.exe under Windows Sockets: ioswitch.exe switching its outputs, its log, its
// version and options.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/device/device_process.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

// Widens each char by itself, which is right for ASCII alone: a UTF-8 sequence would become
// several wrong units.
std::u16string text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// IOSWITCH_DEVICE_BINARY as a Windows path.
std::u16string device_path() { return windows_path(IOSWITCH_DEVICE_BINARY); }

// The values go into the command line unquoted, so they must hold no spaces. The port is the one
// the running device reported.
ChildRun switch_output(const DeviceProcess& device, const std::string& output, const std::string& state,
                       const std::string& password) {
  return run_arguments(text("ip=127.0.0.1 port=" + std::to_string(device.port()) + " output=" + output +
                            " state=" + state + " pwd=" + password));
}

// ioswitch-device.exe with this command-line text after its quoted path.
ChildRun run_device(const std::u16string& arguments) {
  // The quotes keep a path with spaces as one argument. `arguments` is appended as it stands, so
  // it must bring any quotes it needs itself.
  std::u16string line = u"\"";
  line += device_path();
  line += u"\" ";
  line += arguments;
  return run_system_command_line(line);
}

// The log with each client's port as "#".
std::string without_client_ports(const std::string& log) {
  return std::regex_replace(log, std::regex("127\\.0\\.0\\.1:[0-9]+ "), "127.0.0.1:# ");
}

// One device serves all the cases, so their order matters: each switch acts on the state the
// earlier ones left, and the log must list the requests in the same order.
TEST(WindowsSimulatedDevice, IoswitchSwitchesItsOutputsAndTheLogMasksThePassword) {
  DeviceProcess device({"--outputs", "3", "--password", "Geheim"});
  ASSERT_EQ(device.ready_line(), "listening 127.0.0.1 " + std::to_string(device.port()));
  ASSERT_NE(device.port(), 0);
  struct Case {
    std::string output, state, password;
    std::string out;  // all of it, or for a 200 the line that lists the output
    std::string logged;
  };
  // Output 3 is toggled twice, first to ON, then back to OFF; the second spelling "Toggle" is
  // logged as TOGGLE too. "geheim" differs from the password in case alone and gives 403, and
  // output 4 is one past the three configured, which gives 404.
  const std::vector<Case> cases = {
      {"2", "on", "Geheim", "<li>Output 2: ON</li>", "2?PW=***&State=ON& HTTP/1.1\" 200"},
      {"3", "toggle", "Geheim", "<li>Output 3: ON</li>", "3?PW=***&State=TOGGLE& HTTP/1.1\" 200"},
      {"3", "Toggle", "Geheim", "<li>Output 3: OFF</li>", "3?PW=***&State=TOGGLE& HTTP/1.1\" 200"},
      {"2", "off", "Geheim", "<li>Output 2: OFF</li>", "2?PW=***&State=OFF& HTTP/1.1\" 200"},
      {"1", "on", "geheim", "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n",
       "1?PW=***&State=ON& HTTP/1.1\" 403"},
      {"4", "on", "Geheim", "EIdHTTPProtocolException: HTTP/1.1 404 Not Found\r\n",
       "4?PW=***&State=ON& HTTP/1.1\" 404"},
  };
  std::string expected_log = "ioswitch-device: 3 outputs, password required\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + c.state + " " + c.password);
    const ChildRun run = switch_output(device, c.output, c.state, c.password);
    // A 200 prints the whole page, so its start, its end and the one line for the output are
    // checked; an error prints a single line that is compared in full.
    if (c.out.starts_with("<li>")) {
      EXPECT_TRUE(run.out.starts_with("<!DOCTYPE html>\n")) << run.out;
      EXPECT_TRUE(run.out.ends_with("</html>\n\r\n")) << run.out;
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, "");
    // Holds for the 403 and 404 cases too: a refused request is told in the output, not in the
    // exit status.
    EXPECT_EQ(run.exit_status, 0);
    expected_log += "127.0.0.1:# \"GET /outputaccess" + c.logged + "\n";
  }
  // The log is compared after the device has ended, when nothing more can be added to it.
  device.stop();
  EXPECT_EQ(without_client_ports(device.log()), expected_log);
}

// The file holds "Geheim" with a line end, yet plain "Geheim" is accepted, so the line end is not
// part of the password. The 403 for "geheim" shows that the file's password is in force.
TEST(WindowsSimulatedDevice, ReadsItsPasswordFileByAWindowsFileName) {
  // A name outside ASCII, which the device gets from its command line as UTF-16 text.
  wchar_t directory[MAX_PATH + 1];
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, directory), 0u);
  // The process ID keeps test programs running at the same time from sharing the file.
  const std::wstring path =
      std::wstring(directory) + L"ger\u00E4t-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "Geheim\r\n", 8, &written, nullptr);
  ::CloseHandle(file);
  {
    // The path is passed as UTF-8 because DeviceProcess converts its options from UTF-8 to UTF-16.
    // It adds no quotes, so they are part of the option here. The inner block ends the device
    // before the file is deleted.
    DeviceProcess device({"--password-file", "\"" + to_utf8(Text(path.begin(), path.end())) + "\""});
    ASSERT_NE(device.port(), 0) << device.log();
    EXPECT_NE(switch_output(device, "1", "on", "Geheim").out.find("<li>Output 1: ON</li>"), std::string::npos);
    EXPECT_EQ(switch_output(device, "1", "on", "geheim").out, "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n");
  }
  ::DeleteFileW(path.c_str());
}

TEST(WindowsSimulatedDevice, TellsItsVersionAndRefusesAnUnknownOption) {
  const ChildRun version = run_device(u"--version");
  EXPECT_EQ(version.out, "ioswitch-device " IOSWITCH_VERSION "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_status, 0);

  // A usage error leaves standard output empty and exits with 2, unlike the 1 of a device that
  // understood its options but can't serve.
  const ChildRun unknown = run_device(u"--blink");
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(unknown.err.starts_with("ioswitch-device: unknown option --blink\nusage: ioswitch-device "))
      << unknown.err;
  EXPECT_EQ(unknown.exit_status, 2);
}

// The Windows device answers HTTP only: its usage text offers no --tls, says so, and --tls is
// refused before it listens.
TEST(WindowsSimulatedDevice, AnswersHttpOnlyAndSaysSo) {
  const ChildRun help = run_device(u"--help");
  // The usage text may name --tls in its closing sentence, so the search is for the bracketed form
  // that would offer it as an option.
  EXPECT_EQ(help.out.find("[--tls"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("--tls-cert"), std::string::npos);
  EXPECT_NE(help.out.find(" [--answer-delay-ms MS]\n       ioswitch-device --version | --help\n"), std::string::npos);
  EXPECT_NE(help.out.find("\nThis build answers HTTP only: it serves no HTTPS (no --tls).\n"), std::string::npos);
  EXPECT_EQ(help.exit_status, 0);

  const ChildRun tls = run_device(u"--port 0 --tls");
  EXPECT_EQ(tls.out, "");
  EXPECT_EQ(tls.err, "ioswitch-device: this build has no TLS: it answers HTTP only\n");
  EXPECT_EQ(tls.exit_status, 1);
}

// The first device holds a port the system chose, and the second is told to use the same one.
// Error 10048 is WSAEADDRINUSE; the device must exit with it instead of sharing the port.
TEST(WindowsSimulatedDevice, ReportsAPortThatIsTaken) {
  DeviceProcess first;
  const std::string port = std::to_string(first.port());
  const ChildRun second = run_device(u"--address 127.0.0.1 --port " + text(port));
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "ioswitch-device: cannot listen on 127.0.0.1 port " + port + ": Windows Sockets error 10048\n");
  EXPECT_EQ(second.exit_status, 1);
}

}  // namespace
}  // namespace ioswitch::testing
