#include "device/sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ioswitch::device {

namespace {

int descriptor(Socket socket) { return static_cast<int>(socket); }

// Written to by the signal handler, watched by every wait, so a stop is never missed.
int wake_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  int saved = errno;
  [[maybe_unused]] ssize_t ignored = ::write(wake_pipe[1], "x", 1);
  errno = saved;
}

// Waits for `events` on `fd` (none: a negative fd, which poll skips) until `deadline`, or
// until a stop signal arrives.
Wait wait_on(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Wait::Late;
    pollfd fds[2] = {{fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
    // Waits in slices of at most a minute, which also serves the deadline "never".
    int n = ::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, static_cast<int>(left < 60000 ? left : 60000));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::Late;
    if (fds[1].revents) return Wait::Stopped;
    if (fds[0].revents) return Wait::Ready;
  }
}

Endpoint numeric_endpoint(const sockaddr_storage& address, socklen_t length) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "0";
  ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
  return {host, port};
}

std::ptrdiff_t moved(ssize_t n) {
  if (n >= 0) return n;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kNotNow : kBroken;
}

}  // namespace

Listener listen_on(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("not a numeric IPv4 or IPv6 address: " + address);
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 16) == 0;
  int error = errno;
  ::freeaddrinfo(found);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on " + address + " port " + service + ": " + std::strerror(error));
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  Endpoint endpoint = numeric_endpoint(bound, length);
  return {static_cast<Socket>(fd), endpoint.host, static_cast<std::uint16_t>(std::stoul(endpoint.port))};
}

void catch_stop_requests() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() {
  pollfd wake{wake_pipe[0], POLLIN, 0};
  return wake_pipe[0] >= 0 && ::poll(&wake, 1, 0) > 0;
}

Wait wait_for(Socket socket, Direction direction, Clock::time_point deadline) {
  return wait_on(descriptor(socket), direction == Direction::Receive ? POLLIN : POLLOUT, deadline);
}

Wait pause_until(Clock::time_point deadline) { return wait_on(-1, 0, deadline); }

std::optional<Connection> accept_connection(const Listener& listener) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int fd =
      ::accept4(descriptor(listener.socket), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
    return std::nullopt;
  }
  return Connection{static_cast<Socket>(fd), numeric_endpoint(peer, length)};
}

std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size) {
  return moved(::recv(descriptor(socket), buffer, size, 0));
}

std::ptrdiff_t send_some(Socket socket, std::string_view bytes) {
  return moved(::send(descriptor(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

void end_sending(Socket socket) { ::shutdown(descriptor(socket), SHUT_WR); }

void close_socket(Socket socket) { ::close(descriptor(socket)); }

}  // namespace ioswitch::device
