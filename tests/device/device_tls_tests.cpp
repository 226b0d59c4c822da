// The simulated device over HTTPS (--tls): the pin on its "listening" line is the one ioswitch
// finds, its pages and its log are those of the clear, a certificate of one's own serves, and a
// client that stops half-way holds it no longer than --timeout-ms.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/device/device_process.h"
#include "tests/device/posix/device_client.h"
#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {
namespace {

ProgramRun switch_over(const DeviceProcess& device, const std::vector<std::string>& variables, const std::string& state,
                       const std::string& host = "127.0.0.1") {
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), variables.begin(), variables.end());
  return run_binary({"ip=" + host, "port=" + std::to_string(device.port()), "output=2", "state=" + state, "pwd=Geheim"},
                    StdoutMode::Pipe, environment);
}

std::string pin_of(const DeviceProcess& device) {
  const std::smatch found = [&] {
    std::smatch match;
    static const std::regex line(R"(listening 127\.0\.0\.1 [0-9]+ (sha256//[A-Za-z0-9+/]{43}=))");
    std::regex_match(device.ready_line(), match, line);
    return match;
  }();
  if (found.empty()) throw std::runtime_error("no pin on: " + device.ready_line());
  return found[1].str();
}

// The log without the clients' ports, which differ between runs.
std::string requests_in(const std::string& log) {
  return std::regex_replace(log, std::regex(R"(127\.0\.0\.1:[0-9]+ )"), "");
}

TEST(DeviceOverTls, PagesAndLogAsInTheClearWithThePinItPrints) {
  DeviceProcess clear({}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  DeviceProcess tls({"--tls"}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  const std::string pin = pin_of(tls);
  for (const std::string state : {"on", "toggle", "off"}) {
    const ProgramRun expected = switch_over(clear, {}, state);
    const ProgramRun run = switch_over(tls, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + pin}, state);
    EXPECT_NE(expected.out.find("<li>Output 2:"), std::string::npos) << expected.out;
    EXPECT_EQ(run.out, expected.out) << state;
    EXPECT_EQ(run.err, "") << state;
    EXPECT_EQ(run.exit_status, 0) << state;
  }
  EXPECT_EQ(requests_in(tls.log()), requests_in(clear.log()));
  // Another device's key is refused, and the report shows this one's pin.
  DeviceProcess other({"--tls"});
  const ProgramRun refused = switch_over(other, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + pin}, "on");
  EXPECT_EQ(refused.out,
            "ETLSError: TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + pin_of(other) + "\r\n");
}

TEST(DeviceOverTls, ServesACertificateOfOnesOwn) {
  char pattern[] = "/tmp/ioswitch-device-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(std::system((std::string(IOSWITCH_TLS_CERTIFICATES) + " " + dir + " >/dev/null").c_str()), 0);
  std::ifstream pin_file(dir + "/self.pin");
  std::string pin;
  pin_file >> pin;
  {
    DeviceProcess device({"--tls", "--tls-cert", dir + "/self.pem", "--tls-key", dir + "/self.key"});
    EXPECT_EQ(pin_of(device), pin);
    const ProgramRun run =
        switch_over(device, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + dir + "/self.pem"}, "on", "localhost");
    EXPECT_NE(run.out.find("<p>Output 2 is ON.</p>"), std::string::npos) << run.out;
    EXPECT_EQ(run.exit_status, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(DeviceOverTls, ItsHelpOffersTls) {
  const ProgramRun help = run_device({"--help"});
  EXPECT_NE(help.out.find(" [--answer-delay-ms MS] [--tls [--tls-cert FILE --tls-key FILE]]\n"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("\n  --tls              answer HTTPS (TLS 1.2 or newer) instead of HTTP\n"),
            std::string::npos);
  EXPECT_EQ(help.out.find("HTTP only"), std::string::npos);
  EXPECT_EQ(help.exit_status, 0);
}

// A client that connects to the device on loopback, says part of what it should, and waits.
class StalledClient {
 public:
  enum class Stops { MidHead, MidHandshake, MidRecord };

  StalledClient(std::uint16_t port, Stops where) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // No read of the test waits for ever, whatever the device does.
    const timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the device");
    switch (where) {
      case Stops::MidHead: send_raw("GET /outputaccess1?PW=Geheim&State=ON& HTTP/1.1\r\nHost: x\r\n"); break;
      case Stops::MidHandshake: send_raw("\x16\x03\x01"); break;  // the first bytes of a ClientHello record
      case Stops::MidRecord:
        context_ = SSL_CTX_new(TLS_client_method());
        session_ = SSL_new(context_);
        SSL_set_fd(session_, fd_);
        if (SSL_connect(session_) != 1) throw std::runtime_error("no handshake with the device");
        send_raw("\x17\x03\x03");  // the first bytes of an application data record
        break;
    }
  }
  ~StalledClient() {
    if (session_ != nullptr) SSL_free(session_);
    if (context_ != nullptr) SSL_CTX_free(context_);
    ::close(fd_);
  }

  // What the device sent, in the clear or from inside TLS, and whether it then closed (rather
  // than the wait of 10 s passing).
  std::pair<std::string, bool> rest() {
    std::string received;
    char buffer[4096];
    for (;;) {
      const int n = session_ != nullptr ? SSL_read(session_, buffer, sizeof buffer)
                                        : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
      if (n <= 0) {
        const bool closed = session_ != nullptr ? SSL_get_error(session_, n) == SSL_ERROR_ZERO_RETURN : n == 0;
        return {received, closed};
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  void send_raw(const std::string& bytes) const {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot send to the device");
  }

  int fd_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* session_ = nullptr;
};

// The device serves one connection after another: a client that stalls holds the next one up
// until --timeout-ms has passed since it connected, never longer. Each stalled client is still
// connected while ioswitch switches (its limits, far above the device's, only keep a broken
// device from holding the test), and then finds its connection ended: with a 408 where it had
// a request under way, closed where its handshake was unfinished.
TEST(DeviceOverTls, AClientThatStallsHoldsTheDeviceNoLongerThanItsTimeout) {
  struct Case {
    const char* name;
    bool tls;
    StalledClient::Stops stops;
    int status;  // the stalled client's answer, 0 for none
  };
  const Case cases[] = {
      {"in the clear, in the middle of the head", false, StalledClient::Stops::MidHead, 408},
      {"over TLS, in the middle of the handshake", true, StalledClient::Stops::MidHandshake, 0},
      {"over TLS, in the middle of a record", true, StalledClient::Stops::MidRecord, 408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--timeout-ms", "2000", "--outputs", "2"};
    if (c.tls) options.push_back("--tls");
    DeviceProcess device(options, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
    std::vector<std::string> variables = {"IOSWITCH_CONNECT_TIMEOUT_MS=15000", "IOSWITCH_READ_TIMEOUT_MS=15000"};
    if (c.tls) {
      variables.push_back("IOSWITCH_TLS=on");
      variables.push_back("IOSWITCH_TLS_PIN=" + pin_of(device));
    }
    StalledClient stalled(device.port(), c.stops);
    const ProgramRun run = switch_over(device, variables, "on");
    EXPECT_NE(run.out.find("<li>Output 2: ON</li>"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    const auto [received, closed] = stalled.rest();
    EXPECT_EQ(status_of(received), c.status) << received;
    if (c.status == 0) {
      EXPECT_EQ(received, "");
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(device.running());
  }
}

}  // namespace
}  // namespace ioswitch::testing
