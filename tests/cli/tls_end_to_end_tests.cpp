// HTTPS through the real binary (IOSWITCH_TLS=on): an old protocol against `openssl s_server`,
// devices on loopback that are no TLS server or stop in the middle, the replies that read the
// same over TLS as in the clear, and the settings that stop a run. The certificate checks are
// the rows of tests/support/tls_cases.tsv.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/cli/expectations.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

const std::string kHandshake =
    "ETLSError: TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
    "ung\u00FCltige Daten.\r\n";
constexpr int kNotSent = 7;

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
  ~Certificates() { std::system(("rm -rf " + dir_).c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The pin of the key, as IOSWITCH_TLS_PIN takes it.
  std::string pin(const std::string& name) const { return read_file(path(name + ".pin")); }

 private:
  std::string dir_;
};

const Certificates& certificates() {
  static const Certificates made;
  return made;
}

// `openssl s_server -HTTP` on 127.0.0.1 with a certificate of the folder and extra options,
// serving the replies on a port that the system gives it; it runs until the test ends.
class OpensslServer {
 public:
  OpensslServer(const std::string& certificate, std::vector<std::string> options = {}) {
    static int servers = 0;
    const Certificates& made = certificates();
    const std::string log = made.path("server-" + std::to_string(++servers) + ".log");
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
  explicit RawServer(std::function<void(int)> serve, bool accept = true) : listener_(listen_on_loopback(false, 4)) {
    if (accept) {
      thread_ = std::thread([this, serve] {
        const int fd = ::accept(listener_.fd, nullptr, nullptr);
        if (fd < 0) return;
        serve(fd);
        ::close(fd);
      });
    }
  }
  ~RawServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_.fd);
  }
  std::uint16_t port() const { return listener_.port; }

 private:
  LoopbackListener listener_;
  std::thread thread_;
};

std::string received_some(int fd) {
  char buffer[4096];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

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
  shell("mkdir -p " + dir + " && : > " + dir + "/libcrypto.so.3 && : > " + dir + "/libssl.so.3");
  RawServer never([](int) {}, false);
  const ProgramRun run = run_tls("127.0.0.1", never.port(),
                                 {"IOSWITCH_TLS=on", "LD_LIBRARY_PATH=" + dir, "IOSWITCH_CONNECT_TIMEOUT_MS=5000"});
  EXPECT_EQ(run.out, "ETLSError: Die TLS-Bibliothek libcrypto.so.3 konnte nicht geladen werden.\r\n");
  EXPECT_EQ(run.exit_status, kNotSent);
}

// The memory map of the running program while the device holds its connection, after the
// first bytes (the request, or the TLS handshake's first message) have arrived.
std::string maps_while_connected(const std::vector<std::string>& variables) {
  std::atomic<pid_t> pid{0};
  std::string maps;
  {
    RawServer server([&](int fd) {
      received_some(fd);
      while (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    pid = child;
  }
  ::waitpid(pid, nullptr, 0);
  return maps;
}

TEST(TlsEndToEnd, OnlyATlsRunMapsTheLibrary) {
  const std::string plain = maps_while_connected({});
  ASSERT_NE(plain.find("ioswitch"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libssl"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libcrypto"), std::string::npos) << plain;
  const std::string tls = maps_while_connected({"IOSWITCH_TLS=on"});
  if (tls.find("libssl.so.3") == std::string::npos)
    IOSWITCH_CANNOT_RUN_HERE() << "OpenSSL 3 of this architecture is not installed";
  EXPECT_NE(tls.find("libssl.so.3"), std::string::npos) << tls;
  EXPECT_NE(tls.find("libcrypto.so.3"), std::string::npos) << tls;
}

}  // namespace
}  // namespace ioswitch::testing
