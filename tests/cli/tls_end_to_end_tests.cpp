// HTTPS through the real binary (IOSWITCH_TLS=on): handshakes against `openssl s_server` with
// certificates made here, devices on loopback that are no TLS server or stop in the middle,
// the replies that read the same over TLS as in the clear, and the settings that stop a run.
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

const std::string kUntrusted =
    "ETLSError: TLS-Zertifikat nicht vertrauensw\u00FCrdig: Es stammt von keiner vertrauensw\u00FCrdigen Stelle.\r\n";
const std::string kHandshake =
    "ETLSError: TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
    "ung\u00FCltige Daten.\r\n";
const std::string kExpired = "ETLSError: TLS-Zertifikat abgelaufen oder noch nicht g\u00FCltig.\r\n";
const std::string kHello = "hello\r\n";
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

// A folder with a certificate authority and the certificates of the cases, made with the
// openssl command, and the files that `s_server -HTTP` serves as whole replies.
class Certificates {
 public:
  Certificates() {
    char pattern[] = "/tmp/ioswitch-tls-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    shell("cd " + dir_ + " && openssl req -x509" + key +
          "-keyout ca.key -out ca.pem -days 30 -subj /CN=ioswitch-test-ca "
          "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign 2>/dev/null");
    signed_by_ca("device", "DNS:localhost,IP:127.0.0.1,IP:::1", "-days 30");
    signed_by_ca("other", "DNS:other.example", "-days 30");
    signed_by_ca("expired", "DNS:localhost", "-startdate 20200101000000Z -enddate 20200201000000Z");
    shell("cd " + dir_ + " && openssl req -x509" + key +
          "-keyout self.key -out self.pem -days 30 -subj /CN=localhost "
          "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null");
    shell("mkdir " + dir_ + "/www");
    for (const auto& [output, reply] : kReplies)
      write_file(dir_ + "/www/outputaccess" + output + "?PW=&State=ON&", reply);
  }
  ~Certificates() { std::system(("rm -rf " + dir_).c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // "sha256//" and the Base64 SHA-256 of the key's SubjectPublicKeyInfo, as openssl reads it.
  std::string pin(const std::string& name) const {
    const std::string out = path(name + ".pin");
    shell("openssl pkey -in " + path(name + ".key") +
          " -pubout -outform der | openssl dgst -sha256 -binary | base64 | tr -d '\\n' > " + out);
    return "sha256//" + read_file(out);
  }

 private:
  // A key and a certificate for `names`, signed by the authority through `openssl ca`, which
  // also takes dates in the past.
  void signed_by_ca(const std::string& name, const std::string& names, const std::string& dates) {
    write_file(path("ca.cnf"), "[ca]\ndefault_ca=test\n[test]\ndir=" + dir_ + "\ndatabase=" + dir_ +
                                   "/index.txt\nnew_certs_dir=" + dir_ + "\nserial=" + dir_ +
                                   "/serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName="
                                   "supplied\n");
    write_file(path(name + ".ext"), "subjectAltName=" + names + "\n");
    if (read_file(path("serial")).empty()) write_file(path("serial"), "01\n");
    std::ofstream(path("index.txt"), std::ios::app).flush();
    shell("cd " + dir_ + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
          ".key -out " + name + ".csr -subj /CN=" + name + " 2>/dev/null && openssl ca -batch -notext -config ca.cnf " +
          "-cert ca.pem -keyfile ca.key -in " + name + ".csr -out " + name + ".pem -extfile " + name + ".ext " + dates +
          " 2>/dev/null");
  }

  std::string dir_;
};

const Certificates& certificates() {
  static const Certificates made;
  return made;
}

// The port in the line `openssl s_server` writes once it listens ("ACCEPT 127.0.0.1:PORT");
// 0 while there is none.
std::uint16_t accepted_port(const std::string& log) {
  const std::string kAccept = "ACCEPT 127.0.0.1:";
  const std::size_t at = log.find(kAccept);
  if (at == std::string::npos) return 0;
  const std::size_t end = log.find('\n', at);
  if (end == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(log.substr(at + kAccept.size(), end - at - kAccept.size())));
}

// `openssl s_server -HTTP` on 127.0.0.1 with a certificate of the folder and extra options,
// serving the replies; it runs until the test ends. It binds port 0 and says which port it
// got, so that no other process can take the port between a choice and the bind.
class OpensslServer {
 public:
  OpensslServer(const std::string& certificate, std::vector<std::string> options = {}) {
    static std::atomic<int> servers{0};
    const Certificates& made = certificates();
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
    // It says ACCEPT, with the port, once it listens.
    for (int i = 0; i < 500 && (port_ = accepted_port(read_file(log))) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (port_ == 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      throw std::runtime_error("s_server: " + read_file(log));
    }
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

TEST(TlsEndToEnd, HandshakesAndTheirChecks) {
  const Certificates& made = certificates();
  const std::string device_pin = made.pin("device");
  const std::string self_pin = made.pin("self");
  const std::string wrong_pin = "sha256//" + std::string(43, 'A') + "=";
  const std::string ca_file = "IOSWITCH_TLS_CA_FILE=" + made.path("ca.pem");
  struct Case {
    const char* what;
    std::string certificate;
    std::string host;
    std::vector<std::string> variables;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"the right pin", "self", "localhost", {"IOSWITCH_TLS_PIN=" + self_pin}, kHello, 0},
      {"a wrong pin",
       "self",
       "localhost",
       {"IOSWITCH_TLS_PIN=" + wrong_pin},
       "ETLSError: TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + self_pin + "\r\n",
       kNotSent},
      {"two pins, the second matching",
       "self",
       "localhost",
       {"IOSWITCH_TLS_PIN=" + wrong_pin + ";" + self_pin},
       kHello,
       0},
      // A pin accepts whatever the chain, the names and the dates say.
      {"a pin of an expired certificate",
       "expired",
       "localhost",
       {"IOSWITCH_TLS_PIN=" + made.pin("expired")},
       kHello,
       0},
      {"a pin of another name", "other", "127.0.0.1", {"IOSWITCH_TLS_PIN=" + made.pin("other")}, kHello, 0},
      {"a pin that the CA's certificate does not match",
       "device",
       "localhost",
       {ca_file, "IOSWITCH_TLS_PIN=" + self_pin},
       "ETLSError: TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + device_pin + "\r\n",
       kNotSent},
      {"a CA file that signed it", "device", "localhost", {ca_file}, kHello, 0},
      {"an IP address entry", "device", "127.0.0.1", {ca_file}, kHello, 0},
      {"a self-signed certificate without a pin", "self", "localhost", {}, kUntrusted, kNotSent},
      {"a CA file that did not sign it", "self", "localhost", {ca_file}, kUntrusted, kNotSent},
      {"an expired certificate", "expired", "localhost", {ca_file}, kExpired, kNotSent},
      {"another name",
       "other",
       "localhost",
       {ca_file},
       "ETLSError: TLS-Zertifikat gilt nicht f\u00FCr localhost.\r\n",
       kNotSent},
      {"an address the certificate does not name",
       "other",
       "127.0.0.1",
       {ca_file},
       "ETLSError: TLS-Zertifikat gilt nicht f\u00FCr 127.0.0.1.\r\n",
       kNotSent},
  };
  for (const auto& c : cases) {
    OpensslServer server(c.certificate);
    std::vector<std::string> variables = c.variables;
    variables.push_back("IOSWITCH_TLS=on");
    const ProgramRun run = run_tls(c.host, server.port(), variables);
    require_library(run);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
  }
}

TEST(TlsEndToEnd, TheServerNameIsSentForNamesOnly) {
  const Certificates& made = certificates();
  const std::string ca_file = "IOSWITCH_TLS_CA_FILE=" + made.path("ca.pem");
  // Each server presents "device" (which names localhost and 127.0.0.1) to a client that
  // sends its server name, "other" to any other client.
  struct Case {
    std::string host;
    std::string out;
  };
  const Case cases[] = {
      {"localhost", kHello},
      {"127.0.0.1", "ETLSError: TLS-Zertifikat gilt nicht f\u00FCr 127.0.0.1.\r\n"},
  };
  for (const auto& c : cases) {
    OpensslServer server("other",
                         {"-servername", c.host, "-cert2", made.path("device.pem"), "-key2", made.path("device.key")});
    const ProgramRun run = run_tls(c.host, server.port(), {"IOSWITCH_TLS=on", ca_file});
    require_library(run);
    EXPECT_EQ(run.out, c.out) << c.host;
  }
}

TEST(TlsEndToEnd, OnlyTls12AndNewerAndNoPlainHttp) {
  const std::string pin = "IOSWITCH_TLS_PIN=" + certificates().pin("self");
  {
    // Without SECLEVEL=0 the server would offer no TLS 1.0 cipher at all.
    OpensslServer server("self", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"});
    const ProgramRun run = run_tls("localhost", server.port(), {"IOSWITCH_TLS=on", pin});
    require_library(run);
    EXPECT_EQ(run.out, kHandshake) << "TLS 1.0";
    EXPECT_EQ(run.exit_status, kNotSent) << "TLS 1.0";
  }
  {
    RawServer plain([](int fd) {
      received_some(fd);
      const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    const ProgramRun run = run_tls("localhost", plain.port(), {"IOSWITCH_TLS=on", pin});
    EXPECT_EQ(run.out, kHandshake) << "plain HTTP";
    EXPECT_EQ(run.exit_status, kNotSent) << "plain HTTP";
  }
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
  OpensslServer server("device");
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
      {{"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + certificates().path("ca.cnf")},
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
