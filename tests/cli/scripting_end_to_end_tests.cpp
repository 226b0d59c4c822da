// What scripts opt into through the environment, through the real binary against scripted
// devices on loopback: the exit status that tells the outcome, the password from a file, and
// no second request to a device that received one (the retries that take seconds:
// connect_retries_end_to_end_tests.cpp).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/cli/expectations.h"
#include "tests/cli/scripting.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"

namespace ioswitch::testing {
namespace {

std::string target(const std::string& password) { return "/outputaccess1?PW=" + password + "&State=TOGGLE&"; }

// A port on loopback where nothing listens.
std::uint16_t closed_port() {
  const LoopbackListener listener = listen_on_loopback(false, 1);
  ::close(listener.fd);
  return listener.port;
}

TEST(ScriptingEndToEnd, OutcomeStatusOfEveryKindOfAnswer) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  struct Case {
    const char* what;
    std::vector<Step> script;
    std::vector<std::string> variables;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"switched", {send(ok), close_connection()}, {}, "ok\r\n", 0},
      {"no content", {send("HTTP/1.1 204 No Content\r\n\r\n"), close_connection()}, {}, "", 0},
      {"other 2xx", {send("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n"), close_connection()}, {}, "", 0},
      {"wrong password",
       {send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"), close_connection()},
       {},
       "EIdHTTPProtocolException: HTTP/1.1 403 Forbidden\r\n",
       3},
      {"answerable challenge",
       {send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n"),
        close_connection()},
       {},
       "",
       3},
      {"switching protocols", {send("HTTP/1.1 101 Switching Protocols\r\n\r\n"), close_connection()}, {}, "", 3},
      {"unsupported algorithm",
       {send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"x\", algorithm=SHA-256\r\n"
             "Content-Length: 0\r\n\r\n"),
        close_connection()},
       {},
       "EIdInvalidAlgorithm: Nicht unterst\u00FCtzter Hash-Algorithmus. Die Implementierung unterst\u00FCtzt nur "
       "MD5-Codierung.\r\n",
       3},
      // The device has logged the request and may have switched: never "not reached".
      {"read time limit after the request",
       {},
       {"IOSWITCH_READ_TIMEOUT_MS=300"},
       "EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n",
       6},
      {"closed without a reply",
       {close_connection()},
       {},
       "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n",
       6},
      {"reset after the request",
       {reset_connection()},
       {},
       "EIdSocketError: Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n\r\n",
       6},
      {"endless status line",
       {send_repeated("x", 20000), close_connection()},
       {},
       "EIdReadLnMaxLineLengthExceeded: Max. Zeilenl\u00E4nge \u00FCberschritten.\r\n",
       6},
  };
  for (const auto& c : cases) {
    for (const bool outcome : {false, true}) {
      ScriptedDevice device(c.script);
      std::vector<std::string> variables = c.variables;
      if (outcome) variables.push_back(kOutcome);
      const ProgramRun r = run_with(switch_arguments(device.port()), variables);
      // What is printed does not change; the status does, only when asked for.
      EXPECT_EQ(r.out, c.out) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_EQ(r.exit_status, outcome ? c.status : 0) << c.what;
      EXPECT_EQ(device.received(), request_bytes(target(""), "127.0.0.1:" + std::to_string(device.port()))) << c.what;
    }
  }
}

TEST(ScriptingEndToEnd, OutcomeStatusWhenNothingIsSentOrNothingCanBeWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    StdoutMode mode;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"usage", {"ip=127.0.0.1", "state=on"}, StdoutMode::Pipe, kUsageBytes, 2},
      {"refused", switch_arguments(closed_port()), StdoutMode::Pipe, kRefused, 4},
      {"no port",
       {"ip=127.0.0.1", "port=0", "output=1", "state=on"},
       StdoutMode::Pipe,
       "EIdPortRequired: A Port is required\r\n",
       4},
      {"no host", {"ip=:80", "output=1", "state=on"}, StdoutMode::Pipe, "EIdHostRequired: A Host is required\r\n", 4},
      // Neither the usage text nor the report line of its failure can be written.
      {"report cannot be written", {"ip=127.0.0.1"}, StdoutMode::DevFull, "", 1},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_with(c.arguments, {kOutcome}, c.mode);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.exit_status, c.status) << c.what;
  }
}

// A file of the test's own that is removed at the end.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes, mode_t mode = 0600) {
    char name[] = "/tmp/ioswitch-password-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fchmod(fd, mode);
    ::close(fd);
    path_ = name;
  }
  ~TemporaryFile() { std::remove(path_.c_str()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ScriptingEndToEnd, PasswordFromAFile) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  struct Case {
    const char* what;
    std::string file;
    std::string extra_argument;
    std::string password;  // as the device receives it
  };
  const Case cases[] = {
      {"plain", "geheim", "", "geheim"},
      {"UTF-8 mark, CR LF", "\xEF\xBB\xBFgeheim\r\n", "", "geheim"},
      {"trailing blank", "geheim \r\nzweite Zeile\r\n", "", "geheim"},
      {"UTF-16LE mark", std::string("\xFF\xFEg\0e\0h\0e\0i\0m\0\r\0\n\0", 18), "", "geheim"},
      {"UTF-8 letters go out as the request rules say", "gr\xC3\xBCn\n", "", "gr?n"},
      // An argument with the key beats the file, also with an empty value.
      {"argument", "geheim\n", "pwd=anders", "anders"},
      {"empty argument", "geheim\n", "PWD=", ""},
  };
  for (const auto& c : cases) {
    const TemporaryFile file(c.file);
    ScriptedDevice device({send(ok), close_connection()});
    const ProgramRun r = run_with(switch_arguments(device.port(), c.extra_argument),
                                  {"IOSWITCH_PASSWORD_FILE= " + file.path() + "\t", kOutcome});
    EXPECT_EQ(r.out, "ok\r\n") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.exit_status, 0) << c.what;
    EXPECT_EQ(device.received(), request_bytes(target(c.password), "127.0.0.1:" + std::to_string(device.port())))
        << c.what;
  }
}

// A password file that is a pipe whose writer keeps it open: the run goes on once the first
// line has come, without waiting for the writer to close it.
TEST(ScriptingEndToEnd, PasswordFromAPipeThatStaysOpen) {
  char folder[] = "/tmp/ioswitch-fifo-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/password";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable done;
  bool run_ended = false, held_to_the_end = true;
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The line, and then a wait far longer than a run takes, for the run to end.
    [[maybe_unused]] const ssize_t written = ::write(fd, "geheim\n", 7);
    std::unique_lock lock(mutex);
    held_to_the_end = done.wait_for(lock, std::chrono::seconds(30), [&] { return run_ended; });
    ::close(fd);
  });
  ScriptedDevice device({send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), close_connection()});
  const ProgramRun r = run_with(switch_arguments(device.port()), {"IOSWITCH_PASSWORD_FILE=" + fifo, kOutcome});
  {
    const std::lock_guard lock(mutex);
    run_ended = true;
  }
  done.notify_all();
  writer.join();
  ::unlink(fifo.c_str());
  ::rmdir(folder);
  EXPECT_TRUE(held_to_the_end) << "the run ended only when the writer closed the pipe";
  EXPECT_EQ(r.out, "ok\r\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(device.received(), request_bytes(target("geheim"), "127.0.0.1:" + std::to_string(device.port())));
}

TEST(ScriptingEndToEnd, UnreadablePasswordFileSendsNothing) {
  const TemporaryFile locked("geheim\n", 0000);
  struct Case {
    std::string path;
    std::string out;
  };
  std::vector<Case> cases{{"/nonexistent/ioswitch-password", "EInOutError: Datei nicht gefunden\r\n"}};
  // root reads every file whatever its mode.
  if (::geteuid() != 0) cases.push_back({locked.path(), "EInOutError: Dateizugriff verweigert\r\n"});
  // Nothing listens on the port: a connection attempt would be reported as refused.
  const std::uint16_t port = closed_port();
  for (const auto& c : cases) {
    for (const bool outcome : {false, true}) {
      std::vector<std::string> variables{"IOSWITCH_PASSWORD_FILE=" + c.path};
      if (outcome) variables.push_back(kOutcome);
      const ProgramRun r = run_with(switch_arguments(port), variables);
      EXPECT_EQ(r.out, c.out) << c.path;
      EXPECT_EQ(r.exit_status, outcome ? 7 : 0) << c.path;
    }
  }
  // The file is read only once the required settings are there, and never when an argument
  // gives the password.
  const ProgramRun usage = run_with({"ip=127.0.0.1"}, {"IOSWITCH_PASSWORD_FILE=/nonexistent/x", kOutcome});
  EXPECT_EQ(usage.out, kUsageBytes);
  EXPECT_EQ(usage.exit_status, 2);
  const ProgramRun argument =
      run_with(switch_arguments(closed_port(), "pwd="), {"IOSWITCH_PASSWORD_FILE=/nonexistent/x", kOutcome});
  EXPECT_EQ(argument.out, kRefused);
  EXPECT_EQ(argument.exit_status, 4);
}

TEST(ScriptingEndToEnd, ADeviceThatReceivedTheRequestIsNeverSentASecondOne) {
  // A second attempt would find the device's listener again and wait there for ever; the run
  // ends with the first failure instead.
  for (const Step& end : {reset_connection(), close_connection()}) {
    ScriptedDevice device({end});
    const ProgramRun r = run_with(switch_arguments(device.port()), {"IOSWITCH_CONNECT_RETRIES=10", kOutcome});
    EXPECT_EQ(r.exit_status, 6) << r.out;
    EXPECT_EQ(device.received(), request_bytes(target(""), "127.0.0.1:" + std::to_string(device.port())));
  }
}

}  // namespace
}  // namespace ioswitch::testing
