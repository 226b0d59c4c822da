// The real ioswitch.exe, started from Windows code with exact command-line texts, against a
// scripted device on loopback; standard output a pipe, a file, NUL or no handle.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/cli/expectations.h"
#include "tests/cli/windows/end_to_end.h"
#include "tests/support/scripted_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch::testing {
namespace {

// The report of a failure that escapes: the module is the program's file name.
std::string last_resort(const std::string& kind, const std::string& message) {
  // The eight # must match what mask_address leaves in the child's standard error, so callers mask
  // the error text before they compare it with this. The report ends with an empty line of its
  // own.
  return "Exception " + kind + " in Modul ioswitch.exe bei ########.\r\n" + message + "\r\n\r\n";
}

// Without output= the program prints its usage text, so no device is needed here. Status 0 shows
// that an incomplete command line does not count as a failure.
TEST(WindowsEndToEnd, UsageTextOnAPipeAFileAndNul) {
  for (ChildOutput output : {ChildOutput::Pipe, ChildOutput::File, ChildOutput::Nul}) {
    const ChildRun run = run_arguments(u"ip=127.0.0.1 state=on", output);
    // What goes to NUL cannot be read back, so for that output only the empty standard error and
    // the status say anything.
    EXPECT_EQ(run.out, output == ChildOutput::Nul ? "" : kUsageBytes);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// With no handle to write to, the message cannot go where errors are normally printed. It has to
// arrive on standard error, and the status becomes 1 instead of the usual 0.
TEST(WindowsEndToEnd, NoValidStandardOutputGives105ThenTheLastResortReport) {
  const ChildRun run = run_arguments(u"output=1", ChildOutput::NoHandle);
  EXPECT_EQ(mask_address(run.err), last_resort("EInOutError", "E/A-Fehler 105."));
  EXPECT_EQ(run.exit_status, 1);
}

TEST(WindowsEndToEnd, ReaderThatHasGoneIsReportedWithTheSystemsNumber) {
  // Windows reports 232 here, Wine 233: the report carries whatever the system gives.
  const std::string code = std::to_string(gone_pipe_write_error());
  // A short body and a long one must end in the same report, whichever write is the one that meets
  // the closed pipe.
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
  // The target shows how the arguments were cut: the state arrives in capitals, while the password
  // keeps its case. In the unclosed stretch, both keys get "on pwd", the text between the two
  // equals signs, and the z is lost.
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
    // The port is known only once the device exists, so it is put in here. The search is
    // case-sensitive and passes over the "port=" key. Each case must contain PORT, because
    // replace() throws when find() gives npos.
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
  // A printed body gets one line end more, even when it is empty or already ends with one:
  // "line\r\n" comes out with two. The 202 prints nothing, the 404 and 401 print their status line
  // without the body, and a close before the headers are complete counts as a closed connection.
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
      // A failed request also ends with 0, since IOSWITCH_EXIT_STATUS is not set here; only the
      // printed text tells the cases apart.
      EXPECT_EQ(run.exit_status, 0);
    }
  }
}

TEST(WindowsEndToEnd, FailuresBelowHttpAsOnLinux) {
  std::uint16_t closed;
  {
    // Borrows a port number from a device that is destroyed at the end of this block, so that
    // nothing listens there when the cases run. It holds as long as no other program takes the
    // port in between.
    ScriptedDevice gone({});
    closed = gone.port();
  }
  struct Case {
    std::u16string address;  // the ip= and port= arguments
    std::string out;
  };
  // 10061 is Winsock's number for a refused connection, expected over IPv4 and IPv6 alike. In
  // "ip=:80" the part before the colon is empty, so the host is missing although a port is given.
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
    // The body arrives as ISO-8859-1, FC and DF for the two letters, and must be decoded by its
    // charset before it is encoded again for the output.
    ScriptedDevice device(answer(ok_reply("Gr\xFC\xDF!", "text/plain; charset=ISO-8859-1")));
    const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on", output);
    // The expected bytes are worked out at run time, so the test holds whatever the system's ANSI
    // code page is: FC DF under 1252, C3 BC C3 9F under 65001.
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

// A file in the temporary folder with these bytes; removed at the end.
class PasswordFile {
 public:
  // GetTempFileNameW with 0 creates an empty file to reserve the name, and CREATE_ALWAYS then
  // overwrites it. The handle shares nothing, so it has to be closed before the child can open the
  // file.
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
  // A copy would delete the same file a second time, possibly while the other object still needs
  // it.
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  // Valid only while this object lives.
  const wchar_t* path() const { return path_.c_str(); }

 private:
  std::wstring path_;
};

TEST(WindowsEndToEnd, PasswordFromAFileWithAByteOrderMark) {
  struct Case {
    const char* what;
    std::string file;
    // Begins with a blank, because it is appended directly to "state=on".
    std::u16string extra_argument;
    std::string password;
  };
  // The UTF-16 text contains zero bytes, so its length is given: 2 for the mark, 12 for the six
  // letters, 4 for CR LF, 18 in all. Without it the string would end after the "g". The blank that
  // echo leaves is not part of the password, and an empty pwd= still overrides the file.
  const Case cases[] = {
      {"Notepad's UTF-8 with BOM", "\xEF\xBB\xBFgeheim\r\n", u"", "geheim"},
      {"PowerShell 5's >", std::string("\xFF\xFEg\0e\0h\0e\0i\0m\0\r\0\n\0", 18), u"", "geheim"},
      {"cmd's echo geheim > file", "geheim \r\n", u"", "geheim"},
      {"an argument beats the file", "geheim\r\n", u" pwd=", ""},
  };
  for (const auto& c : cases) {
    PasswordFile file(c.file);
    // Must be set before the child starts, as the environment is inherited at that moment.
    // Declared after the file, it is cleared before the file is deleted.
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
  // Has an answer ready, so a request sent in spite of the unreadable file would succeed and be
  // noticed.
  ScriptedDevice device(answer(ok_reply("ok")));
  const ChildRun run = run_arguments(u"ip=127.0.0.1 port=" + port_of(device) + u" output=1 state=on");
  EXPECT_EQ(run.out, "EInOutError: Datei nicht gefunden\r\n");
  // The 7 appears because IOSWITCH_EXIT_STATUS is "outcome"; the message itself still goes to
  // standard output.
  EXPECT_EQ(run.exit_status, 7);
  EXPECT_FALSE(device.was_contacted());
}

}  // namespace
}  // namespace ioswitch::testing
