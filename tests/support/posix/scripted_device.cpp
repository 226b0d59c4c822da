/*
 * Provides two loopback peers for tests: a device that plays a script to one client, and a port
 * that is held but never listened on. The device binds and listens in its constructor, so a client
 * can connect before the thread has reached accept. Its thread waits for that client, wraps the
 * socket in a SocketConnection and hands it to play with the same deadline that bounded the wait.
 * The destructor stops and joins the thread before it closes the listener.
 */
#include "tests/support/scripted_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/posix/loopback_listener.h"

namespace ioswitch::testing {

namespace {

// A TCP socket bound to a free port on the loopback address of one family; SO_REUSEADDR
// where `reuse_address`. Throws std::runtime_error.
LoopbackListener bound_on_loopback(bool ipv6, bool reuse_address) {
  LoopbackListener listener;
  listener.fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (listener.fd < 0) throw std::runtime_error("socket");
  // Only a listener may share its port with a socket that binds it again (SO_REUSEADDR lets
  // two sockets that do not listen bind the same port).
  int on = 1;
  if (reuse_address) ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&listener.address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    listener.length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&listener.address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener.length = sizeof *a;
  }
  auto* address = reinterpret_cast<sockaddr*>(&listener.address);
  // The port in the zeroed address is 0, so bind picks a free one; getsockname then writes it back
  // into the address, which clients can use as it stands.
  if (::bind(listener.fd, address, listener.length) != 0 ||
      ::getsockname(listener.fd, address, &listener.length) != 0) {
    ::close(listener.fd);
    throw std::runtime_error("bind");
  }
  listener.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&listener.address)->sin6_port
                             : reinterpret_cast<sockaddr_in*>(&listener.address)->sin_port);
  // The struct has no destructor: the descriptor now belongs to the caller, who has to close it.
  return listener;
}

}  // namespace

LoopbackListener listen_on_loopback(bool ipv6, int backlog) {
  LoopbackListener listener = bound_on_loopback(ipv6, true);
  if (::listen(listener.fd, backlog) != 0) {
    ::close(listener.fd);
    throw std::runtime_error("listen");
  }
  return listener;
}

// Bound without SO_REUSEADDR: no other socket can bind the port while this one holds it.
RefusingPort::RefusingPort(bool ipv6) {
  // Without a call to listen, the system itself turns connection attempts away.
  const LoopbackListener bound = bound_on_loopback(ipv6, false);
  socket_ = bound.fd;
  port_ = bound.port;
}

RefusingPort::~RefusingPort() { ::close(static_cast<int>(socket_)); }

ScriptedDevice::ScriptedDevice(std::vector<Step> script, bool ipv6, std::chrono::milliseconds session_limit)
    : script_(std::move(script)), session_limit_(session_limit) {
  add_request_wait(script_);
  const LoopbackListener listener = listen_on_loopback(ipv6, 4);
  listener_ = listener.fd;
  port_ = listener.port;
  // Started last, because serve reads listener_ as soon as it runs.
  thread_ = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
  // The order matters: serve looks at stop_ between its short waits for a client, and closing the
  // listener before the join would take the descriptor away while the thread still polls it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(static_cast<int>(listener_));
}

// The accepted socket; closed when the session ends.
class SocketConnection : public ScriptedDevice::Connection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool send_all(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // send may take just part of the bytes, hence the loop. With MSG_NOSIGNAL a client that has
      // gone gives false here instead of ending the test with SIGPIPE.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool receive(int wait_ms, std::string& into) override {
    pollfd p{fd_, POLLIN, 0};
    // Nothing arriving in time is no failure: the result is true and `into` stays as it was. False
    // means that the client closed or the receive failed.
    if (::poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void close_sending() override { ::shutdown(fd_, SHUT_WR); }
  void reset() override {
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which may belong to another descriptor
    // by then.
    fd_ = -1;
  }

 private:
  int fd_;
};

void ScriptedDevice::serve() {
  const auto deadline = std::chrono::steady_clock::now() + session_limit_;
  const int listener = static_cast<int>(listener_);
  pollfd accept_poll{listener, POLLIN, 0};
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    // Waits in slices of 50 ms, so that a destructor without any client is not held up for the
    // whole session limit.
    if (::poll(&accept_poll, 1, 50) > 0) break;
  }
  if (stop_ || std::chrono::steady_clock::now() >= deadline) return;
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  SocketConnection connection(fd);
  play(connection, deadline);
}

}  // namespace ioswitch::testing
