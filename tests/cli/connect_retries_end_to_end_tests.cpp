// Refused connections tried again after one, two and four seconds, through the real binary
// against a loopback port that starts to listen late.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/cli/scripting.h"
#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {
namespace {

// A socket bound to a loopback port that refuses connections (it is not listening) until
// `listen_after` has passed; then it accepts one connection, reads the request head and answers.
class LateListener {
 public:
  explicit LateListener(std::chrono::milliseconds listen_after) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, listen_after] {
      std::this_thread::sleep_for(listen_after);
      if (::listen(fd_, 4) != 0) return;
      // Waits for the client until the test is over.
      pollfd ready{fd_, POLLIN, 0};
      while (!stop_ && ::poll(&ready, 1, 100) == 0) {
      }
      if (stop_) return;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  ~LateListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  LateListener(const LateListener&) = delete;
  LateListener& operator=(const LateListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ScriptingEndToEnd, RefusedConnectionsAreTriedAgainAfterOneTwoFourSeconds) {
  using namespace std::chrono_literals;
  // Attempts at about 0 s, 1 s, 3 s and 7 s; the listener appears at 2.5 s, after two refusals.
  {
    const LateListener listener(2500ms);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun r = run_with(switch_arguments(listener.port()), {"IOSWITCH_CONNECT_RETRIES= 3 ", kOutcome});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.out, "ok\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_GE(took, 2500ms);
  }
  // One retry is over at about 1 s: the refusal is reported as usual.
  {
    const LateListener listener(2500ms);
    const ProgramRun r = run_with(switch_arguments(listener.port()), {"IOSWITCH_CONNECT_RETRIES=1", kOutcome});
    EXPECT_EQ(r.out, kRefused);
    EXPECT_EQ(r.exit_status, 4);
  }
}

}  // namespace
}  // namespace ioswitch::testing
