// The real ioswitch.exe, started from Windows code with exact command-line texts, against a
// scripted device on loopback; standard output a pipe, a file, NUL or no handle.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

std::u16string text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string port_of(ScriptedDevice& device) { return text(std::to_string(device.port())); }

std::string ok_reply(const std::string& body, const std::string& content_type = "text/plain") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::vector<Step> answer(const std::string& reply) { return {send(reply), close_connection()}; }

// The report of a failure that escapes: the module is the program's file name.
std::string last_resort(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in Modul ioswitch.exe bei ########.\r\n" + message + "\r\n\r\n";
}

// A text in the ANSI code page, as a file or a pipe receives it.
std::string ansi(const std::u16string& text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, size, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  return bytes;
}

TEST(WindowsEndToEnd, UsageTextOnAPipeAFileAndNul) {
  for (ChildOutput output : {ChildOutput::Pipe, ChildOutput::File, ChildOutput::Nul}) {
    const ChildRun run = run_arguments(u"ip=127.0.0.1 state=on", output);
    EXPECT_EQ(run.out, output == ChildOutput::Nul ? "" : kUsageBytes);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, NoValidStandardOutputGives105ThenTheLastResortReport) {
  const ChildRun run = run_arguments(u"output=1", ChildOutput::NoHandle);
  EXPECT_EQ(mask_address(run.err), last_resort("EInOutError", "E/A-Fehler 105."));
  EXPECT_EQ(run.exit_status, 1);
}

TEST(WindowsEndToEnd, ReaderThatHasGoneIsReportedWithTheSystemsNumber) {
  // Windows reports 232 here, Wine 233: the report carries whatever the system gives.
  const std::string code = std::to_string(gone_pipe_write_error());
  for (const std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
    ScriptedDevice device(answer(ok_reply(std::string(size, 'x'))));
    const ChildRun run =
        run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on", ChildOutput::GonePipe);
    EXPECT_EQ(mask_address(run.err), last_resort("EInOutError", "E/A-Fehler " + code + ".")) << size;
    EXPECT_EQ(run.exit_status, 1) << size;
  }
}

TEST(WindowsEndToEnd, CommandLineIsCutByItsOwnRulesNotTheCRuntimes) {
  struct Case {
    std::u16string arguments;  // after the program; PORT is replaced by the device's port
    std::string target;
  };
  const Case cases[] = {
      {u"ip=127.0.0.1 port=PORT output=2 state=on", "/outputaccess2?PW=&State=ON&"},
      // control characters separate like blanks
      {u"ip=127.0.0.1\tport=PORT\x01output=3\x1Fstate=off", "/outputaccess3?PW=&State=OFF&"},
      // a quoted stretch keeps its blanks
      {u"\"ip=127.0.0.1\" \"port=PORT\" output=1 \"state=o n\"", "/outputaccess1?PW=&State=O N&"},
      // no escape character: a backslash stays, the quote still opens and closes a stretch
      {u"ip=127.0.0.1 port=PORT output=1 state=on pwd=a\\\"b c\\\"", "/outputaccess1?PW=a\\b c\\&State=ON&"},
      // pairs of quotes yield no argument and add nothing inside one
      {u"\"\" ip=127.0.0.1 port=PORT output=1 state=on \"\"pwd=x\"\"y", "/outputaccess1?PW=xy&State=ON&"},
      // an unclosed stretch runs to the end: one argument with two keys
      {u"ip=127.0.0.1 port=PORT output=1 \"state=on pwd=z", "/outputaccess1?PW=on pwd&State=ON PWD&"},
      // characters beyond ASCII arrive as texts; the request carries "?" for them
      {u"ip=127.0.0.1 port=PORT output=1 state=on pwd=gr\u00FC\u00DF", "/outputaccess1?PW=gr??&State=ON&"},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(answer(ok_reply("ok")));
    std::u16string arguments = c.arguments;
    arguments.replace(arguments.find(u"PORT"), 4, port_of(device));
    const ChildRun run = run_arguments(arguments);
    EXPECT_EQ(device.received(), request_bytes(c.target, "127.0.0.1:" + std::to_string(device.port()))) << c.target;
    EXPECT_EQ(run.out, "ok\r\n") << c.target;
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, WhatIsPrintedForEachReplyAsOnLinux) {
  struct Case {
    std::string reply;
    std::string out;
  };
  const Case cases[] = {
      {ok_reply("Hallo"), "Hallo\r\n"},
      {ok_reply(""), "\r\n"},
      {ok_reply("line\r\n"), "line\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde\r\n"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nup to the close", "up to the close\r\n"},
      {"HTTP/1.1 202 Accepted\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody", ""},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n<p>no</p>",
       "EIdHTTPProtocolException: HTTP/1.1 404 Not Found\r\n"},
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",
       "EIdHTTPProtocolException: HTTP/1.1 401 Unauthorized\r\n"},
      {"", "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n"},
      {"HTTP/1.1 200 OK", "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n"},
  };
  for (ChildOutput output : {ChildOutput::Pipe, ChildOutput::File}) {
    for (const auto& c : cases) {
      ScriptedDevice device(answer(c.reply));
      const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on", output);
      EXPECT_EQ(run.out, c.out) << c.reply;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit_status, 0);
    }
  }
}

TEST(WindowsEndToEnd, FailuresBelowHttpAsOnLinux) {
  std::uint16_t closed;
  {
    ScriptedDevice gone({});
    closed = gone.port();
  }
  struct Case {
    std::u16string address;  // the ip= and port= arguments
    std::string out;
  };
  const Case cases[] = {
      {u"ip=127.0.0.1 port=" + text(std::to_string(closed)),
       "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n"},
      {u"ip=[::1] port=" + text(std::to_string(closed)),
       "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n"},
      {u"ip=127.0.0.1 port=0", "EIdPortRequired: A Port is required\r\n"},
      {u"ip=:80", "EIdHostRequired: A Host is required\r\n"},
  };
  for (const auto& c : cases) {
    const ChildRun run = run_arguments(c.address + u" output=1 state=on");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, TextBeyondAsciiInTheAnsiCodePageOnAFileOrPipe) {
  for (ChildOutput output : {ChildOutput::Pipe, ChildOutput::File}) {
    ScriptedDevice device(answer(ok_reply("Gr\xFC\xDF!", "text/plain; charset=ISO-8859-1")));
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on", output);
    EXPECT_EQ(run.out, ansi(u"Gr\u00FC\u00DF!\r\n"));
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, BodyToNulIsTakenWhole) {
  ScriptedDevice device(answer(ok_reply(std::string(100000, 'x'))));
  const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on", ChildOutput::Nul);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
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

TEST(WindowsEndToEnd, TimeLimitsComeFromTheEnvironment) {
  {
    // A device that stays silent far longer than the read limit.
    ScriptedDevice device({pause_ms(5000), close_connection()});
    EnvironmentVariable limit(L"IOSWITCH_READ_TIMEOUT_MS", L"200");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(u"EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
  {
    // An unusable value is named on standard error and means no limit.
    ScriptedDevice device(answer(ok_reply("ok")));
    EnvironmentVariable limit(L"IOSWITCH_CONNECT_TIMEOUT_MS", L"zehn");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, "ok\r\n");
    EXPECT_EQ(run.err,
              "IOSWITCH_CONNECT_TIMEOUT_MS=\"zehn\" wird ignoriert: erwartet wird eine ganze Zahl von Millisekunden "
              "von -1 bis 2147483647.\r\n");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(WindowsEndToEnd, OutcomeStatusFromTheEnvironment) {
  EnvironmentVariable outcome(L"IOSWITCH_EXIT_STATUS", L"outcome ");
  struct Case {
    const char* what;
    std::vector<Step> script;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"switched", answer(ok_reply("ok")), "ok\r\n", 0},
      {"wrong password", answer("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"),
       "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n", 3},
      {"closed without a reply",
       {close_connection()},
       "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n",
       6},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(c.script);
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=toggle");
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
  }
  {
    // The read limit passes after the device has logged the request: it may have switched.
    ScriptedDevice device({pause_ms(5000), close_connection()});
    EnvironmentVariable limit(L"IOSWITCH_READ_TIMEOUT_MS", L"200");
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
    EXPECT_EQ(run.out, ansi(u"EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n"));
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_TRUE(device.was_contacted());
  }
  const ChildRun usage = run_arguments(u"ip=127.0.0.1");
  EXPECT_EQ(usage.out, kUsageBytes);
  EXPECT_EQ(usage.exit_status, 2);
  std::uint16_t closed_port = 0;
  {
    ScriptedDevice device(answer(ok_reply("ok")));
    closed_port = device.port();
    run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  }
  const ChildRun refused =
      run_arguments(u"ip=127.0.0.1 port=" + text(std::to_string(closed_port)) + u" output=1 state=on");
  EXPECT_EQ(refused.out, "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n");
  EXPECT_EQ(refused.exit_status, 4);
}

// A file in the temporary folder with these bytes; removed at the end.
class PasswordFile {
 public:
  explicit PasswordFile(const std::string& bytes) {
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"pwd", 0, name);
    path_ = name;
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
  }
  ~PasswordFile() { ::DeleteFileW(path_.c_str()); }
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  const wchar_t* path() const { return path_.c_str(); }

 private:
  std::wstring path_;
};

TEST(WindowsEndToEnd, PasswordFromAFileWithAByteOrderMark) {
  struct Case {
    const char* what;
    std::string file;
    std::u16string extra_argument;
    std::string password;
  };
  const Case cases[] = {
      {"Notepad's UTF-8 with BOM", "\xEF\xBB\xBFgeheim\r\n", u"", "geheim"},
      {"PowerShell 5's >", std::string("\xFF\xFEg\0e\0h\0e\0i\0m\0\r\0\n\0", 18), u"", "geheim"},
      {"cmd's echo geheim > file", "geheim \r\n", u"", "geheim"},
      {"an argument beats the file", "geheim\r\n", u" pwd=", ""},
  };
  for (const auto& c : cases) {
    PasswordFile file(c.file);
    EnvironmentVariable variable(L"IOSWITCH_PASSWORD_FILE", file.path());
    ScriptedDevice device(answer(ok_reply("ok")));
    const ChildRun run =
        run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on" + c.extra_argument);
    EXPECT_EQ(run.out, "ok\r\n") << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(device.received(), request_bytes("/outputaccess1?PW=" + c.password + "&State=ON&",
                                               "127.0.0.1:" + std::to_string(device.port())))
        << c.what;
  }
  // A file that cannot be read: the same report as on other systems, and nothing is sent.
  EnvironmentVariable outcome(L"IOSWITCH_EXIT_STATUS", L"outcome");
  EnvironmentVariable variable(L"IOSWITCH_PASSWORD_FILE", L"C:\\ioswitch-nonexistent.txt");
  ScriptedDevice device(answer(ok_reply("ok")));
  const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  EXPECT_EQ(run.out, "EInOutError: Datei nicht gefunden\r\n");
  EXPECT_EQ(run.exit_status, 5);
  EXPECT_FALSE(device.was_contacted());
}

TEST(WindowsEndToEnd, RefusedConnectionIsTriedAgain) {
  // Nothing listens: one retry after one second, then the refusal as usual.
  std::uint16_t closed_port = 0;
  {
    ScriptedDevice device(answer(ok_reply("ok")));
    closed_port = device.port();
    run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  }
  EnvironmentVariable retries(L"IOSWITCH_CONNECT_RETRIES", L" 1 ");
  const DWORD start = ::GetTickCount();
  const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + text(std::to_string(closed_port)) + u" output=1 state=on");
  EXPECT_EQ(run.out, "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_GE(::GetTickCount() - start, 900u);
  // A device that received the request is not sent a second one.
  ScriptedDevice device({close_connection()});
  const ChildRun closed = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  EXPECT_EQ(closed.out, "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n");
  EXPECT_EQ(device.received(),
            request_bytes("/outputaccess1?PW=&State=ON&", "127.0.0.1:" + std::to_string(device.port())));
}

}  // namespace
}  // namespace ioswitch::testing
