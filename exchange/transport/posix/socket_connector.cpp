#include "exchange/transport/socket_connector.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/failures.h"
#include "exchange/transport/posix/socket_error_numbers.h"
#include "exchange/transport/posix/socket_stream.h"
#include "exchange/transport/posix/socket_wait.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

SocketAddress socket_address(const HostAddress& host, std::uint16_t port) {
  SocketAddress address;
  if (host.ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(&in6->sin6_addr, host.bytes.data(), 16);
    address.length = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    std::memcpy(&in->sin_addr, host.bytes.data(), 4);
    address.length = sizeof *in;
  }
  return address;
}

// Owns the descriptor until the connection stands, so every failure releases it.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

int read_option(int fd, int level, int name) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, level, name, &value, &length) != 0) raise_last_socket_error();
  return value;
}

void set_option(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) != 0) raise_last_socket_error();
}

void bind_to_wildcard(int fd, int family) {
  SocketAddress local;
  local.storage.ss_family = static_cast<sa_family_t>(family);
  local.length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local.storage), local.length) != 0)
    throw EIdCouldNotBindSocket(kCouldNotBind);
}

// Waits until the connect under way has ended (without a limit: however long the system tries),
// then takes its outcome; false when the limit ran out first.
bool finish_connect(int fd, TimeLimit limit) {
  short revents = 0;
  const int ready = poll_one(fd, POLLOUT, limit, revents);
  if (ready < 0) raise_last_socket_error();
  if (ready == 0) return false;
  const int error = read_option(fd, SOL_SOCKET, SO_ERROR);
  if (error != 0) raise_socket_error(socket_error_code(error));
  return true;
}

void set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) raise_last_socket_error();
  if (::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) raise_last_socket_error();
}

// Without a limit, one blocking connect() lasts as long as the system's own attempt; one interrupted
// by a signal goes on in the background, and is waited for. With a limit, the connect is started
// without blocking and waited for at most that long; the socket blocks again afterwards, as the
// stream expects.
void connect_to(int fd, const SocketAddress& address, TimeLimit limit) {
  const auto* destination = reinterpret_cast<const sockaddr*>(&address.storage);
  if (!limit) {
    if (::connect(fd, destination, address.length) == 0) return;
    if (errno != EINTR) raise_last_socket_error();
    finish_connect(fd, kNoTimeLimit);
    return;
  }
  set_blocking(fd, false);
  if (::connect(fd, destination, address.length) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) raise_last_socket_error();
    if (!finish_connect(fd, limit)) throw EIdConnectTimeout(kConnectTimeout);
  }
  set_blocking(fd, true);
}

void read_addresses(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
  length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
}

}  // namespace

void SocketConnector::start() {}

std::unique_ptr<Stream> SocketConnector::open(const Endpoint& endpoint) {
  const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
  Descriptor descriptor{::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)};
  if (descriptor.fd < 0) raise_last_socket_error();

  // The steps up to the bind change nothing on a fresh socket; each is kept because it can
  // fail with its own socket error, which is then the report.
  // The socket's type is read and never used: reading it can fail.
  read_option(descriptor.fd, SOL_SOCKET, SO_TYPE);
  // Nagle stays on: the option is read, and cleared should it be set; either can fail.
  if (read_option(descriptor.fd, IPPROTO_TCP, TCP_NODELAY) != 0) set_option(descriptor.fd, IPPROTO_TCP, TCP_NODELAY, 0);
  // Address reuse is off already; turning it off can fail.
  set_option(descriptor.fd, SOL_SOCKET, SO_REUSEADDR, 0);
  bind_to_wildcard(descriptor.fd, family);

  const SocketAddress device = socket_address(host_address(endpoint, resolver_), endpoint.port);
  connect_to(descriptor.fd, device, connect_limit_);
  // The local and the peer address are asked for, never used: asking can fail, as when the
  // device has already reset the connection.
  read_addresses(descriptor.fd);
  return std::make_unique<SocketStream>(descriptor.release());
}

}  // namespace ioswitch
