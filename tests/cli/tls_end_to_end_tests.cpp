// HTTPS through the real binary (IOSWITCH_TLS=on): devices on loopback that are no TLS server
// or stop in the middle, the replies that read the same over TLS as in the clear and those cut
// short (a scripted TLS device), a renegotiation, the read limit, the library and the CA file
// made ready before any connection, and the settings that stop a run. The certificate checks,
// the trust, the host's form and the protocols are the rows of tests/support/tls_cases.tsv.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/cli/expectations.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/posix/tls_device.h"

#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

const std::string kHandshake =
    "ETLSError: TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
    "ung\u00FCltige Daten.\r\n";
const std::string kHello = "hello\r\n";
// The exit status of a run that stopped at its TLS settings, at the handshake's data or at the
// certificate. A connection that timed out or was closed gives 4 instead. Both need
// IOSWITCH_EXIT_STATUS=outcome, which run_tls sets.
constexpr int kNotSent = 7;

// A file that cannot be opened reads as an empty string. signed_by_ca relies on that for a serial
// file not made yet, and OpensslServer for a log that its child has not created yet.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The replies the servers give, by output number: the same bytes over TLS and in the clear.
const std::vector<std::pair<std::string, std::string>> kReplies = {
    {"1", ok_reply("hello")},
    {"2",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"device\"\r\nContent-Length: 0\r\n"
     "Connection: close\r\n\r\n"},
    {"3",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"device\", nonce=\"abc\", qop=\"auth\"\r\n"
     "Content-Length: 0\r\nConnection: close\r\n\r\n"},
    {"4",
     "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
     "5\r\nchunk\r\n6\r\ned bod\r\n1\r\ny\r\n0\r\n\r\n"},
    {"5", ok_reply(std::string(3 << 20, 'x') + "end")},
};

// The certificates of every TLS test (tests/support/tls_certificates) in a folder of this
// run, and the files that `s_server -HTTP` serves as whole replies.
class Certificates {
 public:
  Certificates() {
    char pattern[] = "/tmp/ioswitch-tls-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    shell(std::string(IOSWITCH_TLS_CERTIFICATES) + " " + dir_);
    shell("mkdir " + dir_ + "/www");
    for (const auto& [output, reply] : kReplies)
      write_file(dir_ + "/www/outputaccess" + output + "?PW=&State=ON&", reply);
  }
  ~Certificates() { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The pin of the key, as IOSWITCH_TLS_PIN takes it.
  std::string pin(const std::string& name) const { return read_file(path(name + ".pin")); }

 private:
  std::string dir_;
};

// Made at the first call and shared by the tests of this process, as making keys and certificates
// takes several openssl runs. The folder is removed when the static object is destroyed at exit,
// so paths into it hold for the whole run.
const Certificates& certificates() {
  static const Certificates made;
  return made;
}

// `openssl s_server -HTTP` on 127.0.0.1 with a certificate of the folder and extra options,
// serving the replies; it runs until the test ends. It binds a port of the system's choice and
// names it in its "ACCEPT 127.0.0.1:PORT" line.
class OpensslServer {
 public:
  OpensslServer(const std::string& certificate, std::vector<std::string> options = {}) {
    const Certificates& made = certificates();
    static int servers = 0;
    const std::string log =
        made.path("server-" + std::to_string(::getpid()) + "-" + std::to_string(++servers) + ".log");
    std::vector<std::string> arguments = {"openssl", "s_server",
                                          "-accept", "127.0.0.1:0",
                                          "-cert",   made.path(certificate + ".pem"),
                                          "-key",    made.path(certificate + ".key"),
                                          "-HTTP"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (::chdir(made.path("www").c_str()) != 0) ::_exit(127);
      std::vector<char*> argv;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("openssl", argv.data());
      ::_exit(127);
    }
    // It says "ACCEPT 127.0.0.1:PORT" once it listens.
    const std::string accepting = "ACCEPT 127.0.0.1:";
    for (int i = 0; i < 500; ++i) {
      const std::string said = read_file(log);
      const std::size_t at = said.find(accepting);
      const std::size_t end = at == std::string::npos ? at : said.find('\n', at);
      if (end != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::stoi(said.substr(at + accepting.size(), end)));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("s_server: " + read_file(log));
  }
  ~OpensslServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A loopback listener whose one connection `serve` handles on a thread of its own.
class RawServer {
 public:
  // With `accept` false no thread is started. The system still completes the TCP connect from the
  // listener's queue, so the client is connected to a peer that never sends a byte.
  explicit RawServer(std::function<void(int)> serve, bool accept = true) : listener_(listen_on_loopback(false, 4)) {
    if (accept) {
      // `serve` is copied into the thread, but what it captures by reference must outlive this
      // object. The connection is closed as soon as `serve` returns, so a handler that wants it
      // open has to wait inside.
      thread_ = std::thread([this, serve] {
        const int fd = ::accept(listener_.fd, nullptr, nullptr);
        if (fd < 0) return;
        serve(fd);
        ::close(fd);
      });
    }
  }
  ~RawServer() {
    // The join comes before the close because the thread may still be using the listener. It waits
    // for the accept to return, so a server that accepts needs a client to connect.
    if (thread_.joinable()) thread_.join();
    ::close(listener_.fd);
  }
  std::uint16_t port() const { return listener_.port; }

 private:
  LoopbackListener listener_;
  std::thread thread_;
};

// Does a single recv: it blocks until something arrives and returns at most 4096 bytes, or an
// empty string at the end of the connection or on an error. The tests use it to know that the
// client has begun to send.
std::string received_some(int fd) {
  char buffer[4096];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Does not turn TLS on by itself: the caller passes IOSWITCH_TLS=on among the variables, and
// without it the run is in the clear, as one test wants for its comparison.
ProgramRun run_tls(const std::string& host, std::uint16_t port, const std::vector<std::string>& variables,
                   const std::string& output = "1") {
  std::vector<std::string> environment = default_environment();
  environment.push_back("IOSWITCH_EXIT_STATUS=outcome");
  environment.insert(environment.end(), variables.begin(), variables.end());
  return run_binary({"ip=" + host, "port=" + std::to_string(port), "output=" + output, "state=on"}, StdoutMode::Pipe,
                    environment);
}

// Skips where the library of this architecture is missing, but fails where that must not be.
void require_library(const ProgramRun& run) {
  // The beginning of the message is enough to recognise it; the library's file name comes after
  // it.
  if (run.out.find("ETLSError: Die TLS-Bibliothek") == std::string::npos) return;
  IOSWITCH_CANNOT_RUN_HERE() << "OpenSSL 3 of this architecture is not installed: " << run.out;
}

// The handshakes that succeed or fail a check of the certificate are the rows of
// tests/support/tls_cases.tsv, which every system runs alike.

// An old protocol is a row of the table; here a device that answers in the clear.
TEST(TlsEndToEnd, NoPlainHttp) {
  const std::string pin = "IOSWITCH_TLS_PIN=" + certificates().pin("self");
  RawServer plain([](int fd) {
    received_some(fd);
    const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  const ProgramRun run = run_tls("localhost", plain.port(), {"IOSWITCH_TLS=on", pin});
  EXPECT_EQ(run.out, kHandshake);
  EXPECT_EQ(run.exit_status, kNotSent);
}

TEST(TlsEndToEnd, AHandshakeThatStopsIsAFailedConnection) {
  const std::string pin = "IOSWITCH_TLS_PIN=" + certificates().pin("self");
  {
    // The connection stands in the listener's queue and nobody answers the handshake.
    RawServer silent([](int) {}, false);
    const ProgramRun run =
        run_tls("127.0.0.1", silent.port(), {"IOSWITCH_TLS=on", pin, "IOSWITCH_CONNECT_TIMEOUT_MS=300"});
    EXPECT_EQ(run.out, "EIdConnectTimeout: Zeit\u00FCberschreitung der Verbindung.\r\n");
    EXPECT_EQ(run.exit_status, 4);
  }
  {
    // The read limit alone bounds each wait of the handshake too: nothing was sent.
    RawServer silent([](int) {}, false);
    const ProgramRun run =
        run_tls("127.0.0.1", silent.port(), {"IOSWITCH_TLS=on", pin, "IOSWITCH_READ_TIMEOUT_MS=300"});
    EXPECT_EQ(run.out, "EIdConnectTimeout: Zeit\u00FCberschreitung der Verbindung.\r\n");
    EXPECT_EQ(run.exit_status, 4);
  }
  {
    RawServer closing([](int fd) { received_some(fd); });
    const ProgramRun run = run_tls("127.0.0.1", closing.port(), {"IOSWITCH_TLS=on", pin});
    EXPECT_EQ(run.out, "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n");
    EXPECT_EQ(run.exit_status, 4);
  }
}

TEST(TlsEndToEnd, RepliesReadTheSameAsInTheClear) {
  OpensslServer server("server");
  const std::vector<std::string> tls = {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + certificates().path("ca.pem")};
  for (const auto& [output, reply] : kReplies) {
    ScriptedDevice device(answer(reply));
    const ProgramRun clear = run_tls("127.0.0.1", device.port(), {}, output);
    const ProgramRun over_tls = run_tls("localhost", server.port(), tls, output);
    require_library(over_tls);
    EXPECT_FALSE(clear.out.empty()) << output;
    EXPECT_EQ(over_tls.out, clear.out) << output;
    EXPECT_EQ(over_tls.err, clear.err) << output;
    EXPECT_EQ(over_tls.exit_status, clear.exit_status) << output;
  }
}

const std::string kCutShort = "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n";
constexpr int kReplyIncomplete = 6;

// A device over TLS that sends `reply` and ends with or without close_notify, run with the
// test CA's file; the request must have reached it whatever the outcome.
ProgramRun run_against_tls_device(const TlsScript& script, const std::vector<std::string>& variables = {}) {
  const Certificates& made = certificates();
  TlsDevice device(made.path("server.pem"), made.path("server.key"), script);
  std::vector<std::string> all = {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + made.path("ca.pem")};
  all.insert(all.end(), variables.begin(), variables.end());
  const ProgramRun run = run_tls("localhost", device.port(), all);
  EXPECT_NE(device.received().find("GET /outputaccess1?"), std::string::npos) << device.received();
  return run;
}

// A listening socket that no one accepts from: whether a connection came is seen afterwards.
struct UntouchedListener {
  LoopbackListener listener = listen_on_loopback(false, 4);
  ~UntouchedListener() { ::close(listener.fd); }
  bool connected() const {
    pollfd waiting{listener.fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
  }
};

TEST(TlsEndToEnd, AReplyCutShortIsAFailureOverTlsOnly) {
  const std::string counted_short =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789";
  const std::string to_the_close = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nhello";
  const std::string chunked_short =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel";
  const std::string refused_short =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nnot here";
  struct Case {
    const char* what;
    std::string reply;
    bool close_notify;
    // In the clear the same bytes give what they always gave; empty: the same as over TLS.
    std::string clear_out;
    int clear_status;
    std::string out;  // over TLS; empty: the same as in the clear
    int status;
  };
  const Case cases[] = {
      {"a counted body cut short, close_notify", counted_short, true, "0123456789\r\n", 0, kCutShort, kReplyIncomplete},
      {"a counted body cut short, no close_notify", counted_short, false, "0123456789\r\n", 0, kCutShort,
       kReplyIncomplete},
      {"a body to the close without close_notify", to_the_close, false, kHello, 0, kCutShort, kReplyIncomplete},
      {"a body to the close with close_notify", to_the_close, true, kHello, 0, kHello, 0},
      {"a chunked body cut short", chunked_short, true, kCutShort, kReplyIncomplete, kCutShort, kReplyIncomplete},
      // A failing reply's body is never shown: its own report stands, as in the clear.
      {"a refusal cut short", refused_short, false, "", 3, "", 3},
  };
  for (const auto& c : cases) {
    ScriptedDevice clear_device(answer(c.reply));
    const ProgramRun clear = run_tls("127.0.0.1", clear_device.port(), {});
    if (!c.clear_out.empty()) {
      EXPECT_EQ(clear.out, c.clear_out) << c.what;
    }
    EXPECT_EQ(clear.exit_status, c.clear_status) << c.what;
    const ProgramRun run = run_against_tls_device({.reply = {{c.reply}}, .close_notify = c.close_notify});
    require_library(run);
    EXPECT_EQ(run.out, c.out.empty() ? clear.out : c.out) << c.what;
    EXPECT_EQ(run.err, clear.err) << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
  }
}

TEST(TlsEndToEnd, AfterTheRequestATlsFailureIsAnAbortedConnection) {
  const std::string aborted =
      "EIdSocketError: Socket-Fehler # 10053Software verursachte einen Verbindungsabbruch.\r\n\r\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n";
  struct Case {
    const char* what;
    TlsScript script;
  };
  const Case cases[] = {
      {"a corrupt record after the reply head",
       {.reply = {{head}, {.bytes = std::string("\x17\x03\x03\x00\x10") + std::string(16, 'x'), .raw = true}}}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_against_tls_device(c.script);
    require_library(run);
    EXPECT_EQ(run.out, aborted) << c.what;
    EXPECT_EQ(run.exit_status, kReplyIncomplete) << c.what;
  }
}

TEST(TlsEndToEnd, ARenegotiationIsRefused) {
  // The certificate of a second handshake would never be checked: OpenSSL refuses it with its
  // warning and keeps the first session, whose reply is read as ever.
  const Certificates& made = certificates();
  TlsDevice device(made.path("server.pem"), made.path("server.key"),
                   {.reply = {{ok_reply("hello")}}, .max_version = TLS1_2_VERSION, .renegotiate = true});
  const ProgramRun run =
      run_tls("localhost", device.port(), {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + made.path("ca.pem")});
  require_library(run);
  EXPECT_EQ(run.out, kHello);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(device.renegotiated());
}

TEST(TlsEndToEnd, TheReadLimitStartsAnewWheneverBytesArrive) {
  // One record of 12 KiB arrives 1 KiB every 150 ms: far longer than the limit in all, never
  // a wait as long as it.
  const std::string body(12 * 1024 - 200, 'x');
  const TlsScript script{
      .reply = {{.bytes = ok_reply(body), .pause_after = std::chrono::milliseconds(150), .trickle = 1024}}};
  const Certificates& made = certificates();
  TlsDevice device(made.path("server.pem"), made.path("server.key"), script);
  const ProgramRun run =
      run_tls("localhost", device.port(),
              {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + made.path("ca.pem"), "IOSWITCH_READ_TIMEOUT_MS=700"});
  require_library(run);
  EXPECT_EQ(run.out, body + "\r\n");
  EXPECT_EQ(run.exit_status, 0);
  // And the connection ends with TLS's own closing message.
  EXPECT_TRUE(device.client_sent_close_notify());
}

TEST(TlsEndToEnd, TheLibraryAndTheCaFileComeBeforeAnyConnection) {
  const std::string nolib = certificates().path("nolib");
  shell("mkdir -p " + nolib + " && : > " + nolib + "/libcrypto.so.3 && : > " + nolib + "/libssl.so.3");
  struct Case {
    std::string variable;
    std::string out;
  };
  const Case cases[] = {
      {"LD_LIBRARY_PATH=" + nolib, "ETLSError: Die TLS-Bibliothek libcrypto.so.3 konnte nicht geladen werden.\r\n"},
      {"IOSWITCH_TLS_CA_FILE=/nonexistent/ca.pem", "ETLSError: IOSWITCH_TLS_CA_FILE kann nicht gelesen werden.\r\n"},
      {"IOSWITCH_TLS_CA_FILE=" + certificates().path("authorities.cnf"),
       "ETLSError: IOSWITCH_TLS_CA_FILE enth\u00E4lt kein Zertifikat.\r\n"},
  };
  for (const auto& c : cases) {
    // No retry repeats a setting that can never work.
    UntouchedListener device;
    const ProgramRun run =
        run_tls("127.0.0.1", device.listener.port, {"IOSWITCH_TLS=on", "IOSWITCH_CONNECT_RETRIES=3", c.variable});
    EXPECT_EQ(run.out, c.out) << c.variable;
    EXPECT_EQ(run.exit_status, kNotSent) << c.variable;
    EXPECT_FALSE(device.connected()) << c.variable;
  }
}

#if IOSWITCH_TEST_ADDRESS_SPACE_LIMITS
TEST(TlsEndToEnd, ALoadShortOfMemoryIsOutOfMemory) {
  // Under this limit the program starts, but the library's segments cannot be mapped.
  UntouchedListener device;
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), {"IOSWITCH_EXIT_STATUS=outcome", "IOSWITCH_TLS=on"});
  const ProgramRun run =
      run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.listener.port), "output=1", "state=on"},
                 StdoutMode::Pipe, environment, false, "", ChildLimits{8ULL << 20});
  EXPECT_EQ(run.out, "EOutOfMemory: Zu wenig Arbeitsspeicher.\r\n");
  EXPECT_EQ(run.exit_status, 5);
  EXPECT_FALSE(device.connected());
}
#endif

TEST(TlsEndToEnd, WithoutAConversionAnInternationalNameStopsTheRun) {
  // A file that is no library stands first on the library path: no conversion to the ASCII form.
  const std::string dir = certificates().path("noidn");
  shell("mkdir -p " + dir + " && : > " + dir + "/libidn2.so.0");
  // Under qemu-user the path must reach the emulated program alone: qemu itself loads libidn2.
  const std::string library_path =
      std::string(programs_are_emulated() ? "QEMU_SET_ENV=LD_LIBRARY_PATH=" : "LD_LIBRARY_PATH=") + dir;
  UntouchedListener device;
  const ProgramRun run = run_tls("b\u00FCcher.example", device.listener.port,
                                 {"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + certificates().pin("self"), library_path});
  require_library(run);
  EXPECT_EQ(run.out,
            "ETLSError: TLS-Verbindung zu b\u00FCcher.example nicht m\u00F6glich: Das System kann den Namen nicht in "
            "seine ASCII-Form (IDNA) umwandeln.\r\n");
  EXPECT_EQ(run.exit_status, kNotSent);
  EXPECT_FALSE(device.connected());
}

TEST(TlsEndToEnd, SettingsThatStopTheRunSendNothing) {
  const std::string pin = certificates().pin("self");
  const std::string ca = certificates().path("ca.pem");
  const std::string not_on =
      " ist gesetzt, aber IOSWITCH_TLS nicht \"on\": Es wird nichts unverschl\u00FCsselt gesendet.";
  struct Case {
    std::vector<std::string> variables;
    std::string out;
  };
  const Case cases[] = {
      {{"IOSWITCH_TLS_PIN=" + pin}, "ETLSError: IOSWITCH_TLS_PIN" + not_on},
      {{"IOSWITCH_TLS=off", "IOSWITCH_TLS_CA_FILE=" + ca}, "ETLSError: IOSWITCH_TLS_CA_FILE" + not_on},
      {{"IOSWITCH_TLS= \t", "IOSWITCH_TLS_PIN= " + pin + "\t"}, "ETLSError: IOSWITCH_TLS_PIN" + not_on},
      {{"IOSWITCH_TLS=ON"}, "ETLSError: IOSWITCH_TLS=\"ON\" ist ung\u00FCltig: erwartet wird \"on\" oder \"off\"."},
      {{"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + pin + ";"},
       "ETLSError: IOSWITCH_TLS_PIN=\"" + pin +
           ";\" ist ung\u00FCltig: erwartet wird sha256// und 44 Zeichen Base64, mehrere durch \";\" getrennt."},
      {{"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=sha1//" + pin.substr(8)},
       "ETLSError: IOSWITCH_TLS_PIN=\"sha1//" + pin.substr(8) +
           "\" ist ung\u00FCltig: erwartet wird sha256// und 44 Zeichen Base64, mehrere durch \";\" getrennt."},
      {{"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=/nonexistent/ca.pem"},
       "ETLSError: IOSWITCH_TLS_CA_FILE kann nicht gelesen werden."},
      {{"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + certificates().path("empty.pem")},
       "ETLSError: IOSWITCH_TLS_CA_FILE enth\u00E4lt kein Zertifikat."},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(answer(ok_reply("hello")), false, std::chrono::milliseconds(500));
    const ProgramRun run = run_tls("127.0.0.1", device.port(), c.variables);
    require_library(run);
    EXPECT_EQ(run.out, c.out + "\r\n") << c.out;
    EXPECT_EQ(run.err, "") << c.out;
    EXPECT_EQ(run.exit_status, kNotSent) << c.out;
    EXPECT_EQ(device.received(), "") << c.out;
  }
}

TEST(TlsEndToEnd, AMissingLibraryIsNamed) {
  // Files that are no libraries stand first on the library path.
  const std::string dir = certificates().path("nolib");
  // The shell's `: >` makes empty files. They have the names of the libraries but no content that
  // could be loaded.
  shell("mkdir -p " + dir + " && : > " + dir + "/libcrypto.so.3 && : > " + dir + "/libssl.so.3");
  RawServer never([](int) {}, false);
  // The variable is set for the started program only. The limit ends the run after 5 s if a
  // library is loaded after all, since this listener never answers.
  const ProgramRun run = run_tls("127.0.0.1", never.port(),
                                 {"IOSWITCH_TLS=on", "LD_LIBRARY_PATH=" + dir, "IOSWITCH_CONNECT_TIMEOUT_MS=5000"});
  // Both files are unusable, and the report names libcrypto alone.
  EXPECT_EQ(run.out, "ETLSError: Die TLS-Bibliothek libcrypto.so.3 konnte nicht geladen werden.\r\n");
  EXPECT_EQ(run.exit_status, kNotSent);
}

// The memory map of the running program while the device holds its connection, after the
// first bytes (the request, or the TLS handshake's first message) have arrived.
std::string maps_while_connected(const std::vector<std::string>& variables) {
  // The server has to listen before the program starts, because its port is one of the arguments,
  // so the thread learns the process id only later. 0 means not known yet.
  std::atomic<pid_t> pid{0};
  std::string maps;
  {
    RawServer server([&](int fd) {
      received_some(fd);
      while (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The first bytes show that the child has already become the program, so this is its own map
      // and not that of the forked test. The program is still running, as it waits for an answer.
      maps = read_file("/proc/" + std::to_string(pid) + "/maps");
    });
    std::vector<std::string> arguments =
        command_for(IOSWITCH_BINARY, {"ip=127.0.0.1", "port=" + std::to_string(server.port()), "output=1", "state=on"});
    std::vector<std::string> environment = default_environment();
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    for (auto& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // The program's output is dropped; only its memory map matters here.
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    // Lets the server thread go on. At the end of this block the server's destructor joins that
    // thread, so `maps` is complete before it is returned. Closing the connection also lets the
    // program finish, and only then is it waited for.
    pid = child;
  }
  ::waitpid(pid, nullptr, 0);
  return maps;
}

TEST(TlsEndToEnd, OnlyATlsRunMapsTheLibrary) {
  const std::string plain = maps_while_connected({});
  // Shows that a map was really read; an empty one would pass the two checks that follow.
  ASSERT_NE(plain.find("ioswitch"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libssl"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libcrypto"), std::string::npos) << plain;
  // Needs neither a pin nor a CA file: the map is taken at the handshake's first message, before
  // the server has sent a certificate.
  const std::string tls = maps_while_connected({"IOSWITCH_TLS=on"});
  if (tls.find("libssl.so.3") == std::string::npos)
    IOSWITCH_CANNOT_RUN_HERE() << "OpenSSL 3 of this architecture is not installed";
  EXPECT_NE(tls.find("libssl.so.3"), std::string::npos) << tls;
  EXPECT_NE(tls.find("libcrypto.so.3"), std::string::npos) << tls;
}

}  // namespace
}  // namespace ioswitch::testing
