#include "exchange/transport/socket_calls.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "exchange/transport/posix/socket_error_numbers.h"
#include "exchange/transport/posix/socket_wait.h"
#include "exchange/transport/socket_address.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

using SystemAddress = SocketAddress<sockaddr_storage, socklen_t>;

// Passes this system's address structures and family numbers to the shared template, which builds
// the address.
SystemAddress system_address(const HostAddress& host, std::uint16_t port) {
  return socket_address<sockaddr_in, sockaddr_in6, sockaddr_storage, socklen_t>(host, port, {AF_INET, AF_INET6});
}

int descriptor(SocketHandle socket) { return static_cast<int>(socket); }

int read_socket_option(int fd, SocketOption option) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, option.level, option.name, &value, &length) != 0) raise_last_socket_error();
  return value;
}

// Waits until the connect under way has ended (without a limit: however long the system tries),
// then takes its outcome; false when the limit ran out first.
bool finish_connect(int fd, TimeLimit limit) {
  short revents = 0;
  const int ready = poll_one(fd, POLLOUT, limit, revents);
  if (ready < 0) raise_last_socket_error();
  if (ready == 0) return false;
  // Being writable only says that the attempt has ended, well or badly; SO_ERROR holds which. It
  // gives an errno value, so it is mapped before it is raised.
  const int error = read_socket_option(fd, {SOL_SOCKET, SO_ERROR});
  if (error != 0) raise_socket_error(socket_error_code(error));
  return true;
}

void set_blocking(int fd, bool blocking) {
  // The present flags are read first so that only O_NONBLOCK changes and the others survive.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) raise_last_socket_error();
  if (::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) raise_last_socket_error();
}

}  // namespace

const SocketOption kTypeOption{SOL_SOCKET, SO_TYPE};
const SocketOption kNoDelayOption{IPPROTO_TCP, TCP_NODELAY};
const SocketOption kReuseAddressOption{SOL_SOCKET, SO_REUSEADDR};

// POSIX sockets need no start-up call, so there is nothing to do here.
void start_sockets() {}

SocketHandle open_socket(bool ipv6) {
  // SOCK_CLOEXEC keeps the descriptor from passing to a program started through exec.
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) raise_last_socket_error();
  return static_cast<SocketHandle>(fd);
}

void close_socket(SocketHandle socket) { ::close(descriptor(socket)); }

int read_option(SocketHandle socket, SocketOption option) { return read_socket_option(descriptor(socket), option); }

void set_option(SocketHandle socket, SocketOption option, int value) {
  if (::setsockopt(descriptor(socket), option.level, option.name, &value, sizeof value) != 0) raise_last_socket_error();
}

// Reports failure as false instead of raising it, which leaves the choice of error to the caller.
bool bind_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port) {
  const SystemAddress local = system_address(address, port);
  return ::bind(descriptor(socket), reinterpret_cast<const sockaddr*>(&local.storage), local.length) == 0;
}

// Without a limit, one blocking connect() lasts as long as the system's own attempt; one interrupted
// by a signal goes on in the background, and is waited for. With a limit, the connect is started
// without blocking and waited for at most that long.
bool connect_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port, TimeLimit limit) {
  const int fd = descriptor(socket);
  const SystemAddress device = system_address(address, port);
  const auto* destination = reinterpret_cast<const sockaddr*>(&device.storage);
  if (!limit) {
    if (::connect(fd, destination, device.length) == 0) return true;
    // After EINTR the attempt is still under way, and a second connect() would fail with EALREADY,
    // so its end is awaited instead.
    if (errno != EINTR) raise_last_socket_error();
    return finish_connect(fd, kNoTimeLimit);
  }
  set_blocking(fd, false);
  // Even a non-blocking connect can succeed at once, and then there is nothing to wait for.
  if (::connect(fd, destination, device.length) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) raise_last_socket_error();
    if (!finish_connect(fd, limit)) return false;
  }
  // SocketStream expects a blocking socket: its send and recv treat EAGAIN as a failure, not as a
  // reason to wait.
  set_blocking(fd, true);
  return true;
}

// The addresses themselves are dropped; the calls matter because they can fail, as getpeername
// does when the socket is no longer connected.
void read_addresses(SocketHandle socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
  // getsockname has overwritten the length with the size of the local address, so the full buffer
  // size is set again.
  length = sizeof address;
  if (::getpeername(descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
}

std::size_t send_some(SocketHandle socket, std::string_view bytes) {
  for (;;) {
    // MSG_NOSIGNAL: a device that has gone away is a socket error, not SIGPIPE.
    const ssize_t sent = ::send(descriptor(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno != EINTR) raise_last_socket_error();
  }
}

std::size_t receive_some(SocketHandle socket, std::span<char> buffer) {
  // recv waits by itself; a time limit is the caller's, through wait_until_readable.
  for (;;) {
    const ssize_t received = ::recv(descriptor(socket), buffer.data(), buffer.size(), 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) raise_last_socket_error();
  }
}

bool wait_until_readable(SocketHandle socket, TimeLimit limit) {
  short revents = 0;
  const int ready = poll_one(descriptor(socket), POLLIN, limit, revents);
  if (ready < 0) raise_last_socket_error();
  return ready > 0;
}

void end_connection(SocketHandle socket) {
  ::shutdown(descriptor(socket), SHUT_WR);
  ::close(descriptor(socket));
}

}  // namespace ioswitch
