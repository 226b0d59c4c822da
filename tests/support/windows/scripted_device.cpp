// The scripted device on Windows Sockets, linked directly (the tests need no run-time loading).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tests/support/scripted_device.h"

namespace ioswitch::testing {

namespace {

// Started once for the test process; never cleaned up, as the process ends with it.
void start_sockets() {
  // A function-local static is initialised once even when several threads arrive together, so
  // later devices reuse the first result. A failed start is remembered as well and throws on every
  // call.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup");
}

// Whether the socket is readable within wait_ms.
bool readable(SOCKET socket, int wait_ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  // timeval takes whole seconds and microseconds: a wait_ms of 1250 becomes 1 s and 250000 us.
  timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
  // A timeout (0) and an error (-1) both count as not readable. A connection that the peer has
  // closed counts as readable, and recv then tells the end.
  return ::select(0, &set, nullptr, nullptr, &limit) > 0;
}

// A TCP socket bound to a free port on the loopback address of one family, not inherited by
// child processes (the program under test); `port` set to its port. Throws std::runtime_error.
SOCKET bound_on_loopback(bool ipv6, std::uint16_t& port, bool exclusive) {
  start_sockets();
  const SOCKET socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) throw std::runtime_error("socket");
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  if (exclusive) {
    BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  }
  sockaddr_storage storage{};
  int length;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *a;
  }
  if (::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    ::closesocket(socket);
    throw std::runtime_error("bind");
  }
  port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return socket;
}

}  // namespace

ScriptedDevice::ScriptedDevice(std::vector<Step> script, bool ipv6, std::chrono::milliseconds session_limit)
    : script_(std::move(script)), session_limit_(session_limit) {
  add_request_wait(script_);
  const SOCKET listener = bound_on_loopback(ipv6, port_, false);
  listener_ = static_cast<std::intptr_t>(listener);
  if (::listen(listener, 4) != 0) throw std::runtime_error("listen");
  thread_ = std::thread([this] { serve(); });
}

// SO_EXCLUSIVEADDRUSE: no other socket can bind the port while this one holds it.
RefusingPort::RefusingPort(bool ipv6) { socket_ = static_cast<std::intptr_t>(bound_on_loopback(ipv6, port_, true)); }

RefusingPort::~RefusingPort() { ::closesocket(static_cast<SOCKET>(socket_)); }

ScriptedDevice::~ScriptedDevice() {
  stop_ = true;
  // The join comes before the listener is closed, since serve() may still be waiting on it.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::closesocket(static_cast<SOCKET>(listener_));
}

// The accepted socket; closed when the session ends.
class SocketConnection : public ScriptedDevice::Connection {
 public:
  explicit SocketConnection(SOCKET socket) : socket_(socket) {}
  ~SocketConnection() override {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  bool send_all(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // send takes its length as an int, so one call passes at most 1 MiB; it may take less, and
      // the loop goes on from `done`.
      const int piece = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      const int n = ::send(socket_, bytes.data() + done, piece, 0);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool receive(int wait_ms, std::string& into) override {
    // Silence for wait_ms is no failure: the result is true and `into` stays unchanged. False
    // means that the peer closed or the connection broke.
    if (!readable(socket_, wait_ms)) return true;
    char buffer[65536];
    const int n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void close_sending() override { ::shutdown(socket_, SD_SEND); }
  void reset() override {
    // Lingering for zero seconds makes closesocket abort the connection with a reset instead of an
    // orderly end.
    linger hard{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    ::closesocket(socket_);
    // Keeps the destructor from closing the same handle twice.
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_;
};

void ScriptedDevice::serve() {
  const auto deadline = std::chrono::steady_clock::now() + session_limit_;
  const SOCKET listener = static_cast<SOCKET>(listener_);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    // Waiting in slices of 50 ms lets the destructor's stop_ take effect soon, even if no client
    // ever comes.
    if (readable(listener, 50)) break;
  }
  if (stop_ || std::chrono::steady_clock::now() >= deadline) return;
  const SOCKET socket = ::accept(listener, nullptr, nullptr);
  if (socket == INVALID_SOCKET) return;
  // Child processes (the program under test) must not hold the device's sockets.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  // One client is served per device; leaving this scope closes its socket. The deadline given to
  // play() has been running since before the accept.
  SocketConnection connection(socket);
  play(connection, deadline);
}

}  // namespace ioswitch::testing
