#include "tests/support/scripted_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace ioswitch::testing {

namespace {

constexpr int kSessionLimitMs = 10000;

// False once the client has gone; the test judges what it saw.
bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Step send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), 0}; }
Step send_repeated(std::string bytes, std::size_t times) { return {Step::Kind::Send, std::move(bytes), 0, times}; }
Step pause_ms(int ms) { return {Step::Kind::Pause, {}, ms}; }
Step close_connection() { return {Step::Kind::Close, {}, 0}; }
Step reset_connection() { return {Step::Kind::Reset, {}, 0}; }
Step await_request() { return {Step::Kind::AwaitRequest, {}, 0}; }

LoopbackListener listen_on_loopback(bool ipv6, int backlog) {
  LoopbackListener listener;
  listener.fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (listener.fd < 0) throw std::runtime_error("socket");
  int on = 1;
  ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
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
  if (::bind(listener.fd, address, listener.length) != 0 || ::listen(listener.fd, backlog) != 0 ||
      ::getsockname(listener.fd, address, &listener.length) != 0) {
    ::close(listener.fd);
    throw std::runtime_error("bind/listen");
  }
  listener.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&listener.address)->sin6_port
                             : reinterpret_cast<sockaddr_in*>(&listener.address)->sin_port);
  return listener;
}

ScriptedDevice::ScriptedDevice(std::vector<Step> script, bool ipv6) : script_(std::move(script)) {
  bool explicit_wait = false;
  for (const auto& step : script_) explicit_wait |= step.kind == Step::Kind::AwaitRequest;
  if (!explicit_wait) script_.insert(script_.begin(), await_request());

  const LoopbackListener listener = listen_on_loopback(ipv6, 4);
  listener_ = listener.fd;
  port_ = listener.port;
  thread_ = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string ScriptedDevice::received() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return received_;
}

bool ScriptedDevice::was_contacted() {
  if (thread_.joinable()) thread_.join();
  return contacted_;
}

bool ScriptedDevice::client_closed() {
  if (thread_.joinable()) thread_.join();
  return client_closed_;
}

void ScriptedDevice::serve() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionLimitMs);
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };

  pollfd accept_poll{listener_, POLLIN, 0};
  while (!stop_ && remaining_ms() > 0) {
    if (::poll(&accept_poll, 1, 50) > 0) break;
  }
  if (stop_ || remaining_ms() == 0) return;
  int fd = ::accept(listener_, nullptr, nullptr);
  if (fd < 0) return;
  contacted_ = true;

  // Reads what is there (waiting at most wait_ms); false once the client has closed.
  auto read_some = [&](int wait_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      client_closed_ = true;
      return false;
    }
    std::lock_guard lock(mutex_);
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  auto head_complete = [&] {
    std::lock_guard lock(mutex_);
    return received_.find("\r\n\r\n") != std::string::npos;
  };

  bool client_open = true;
  for (const auto& step : script_) {
    switch (step.kind) {
      case Step::Kind::AwaitRequest:
        while (client_open && !head_complete() && remaining_ms() > 0) client_open = read_some(50);
        break;
      case Step::Kind::Send:
        for (std::size_t i = 0; i < step.times && send_all(fd, step.bytes); ++i) {
        }
        break;
      case Step::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
      case Step::Kind::Close: ::shutdown(fd, SHUT_WR); break;
      case Step::Kind::Reset: {
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
        return;
      }
    }
  }
  // Keep recording until the client closes (or the session limit passes).
  while (client_open && remaining_ms() > 0 && !stop_) client_open = read_some(std::min(50, remaining_ms()));
  ::close(fd);
}

}  // namespace ioswitch::testing
