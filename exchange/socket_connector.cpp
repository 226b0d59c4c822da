/*
 * Opens a TCP connection to an endpoint and hands it over as a stream. SocketConnector::open
 * creates the socket, sets its options, binds it, resolves the host, connects and queries both
 * addresses, in that order. The order decides which failure is raised first: a bind failure comes
 * before a failed lookup. Until the stream takes over, Descriptor closes the socket on every
 * failure.
 */
#include "exchange/socket_connector.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/failures.h"
#include "exchange/socket_errors.h"
#include "exchange/socket_stream.h"

namespace ioswitch {

namespace {

SystemResolver system_resolver;

// Owns the descriptor until the connection stands, so every failure releases it.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Leaves -1 behind, so the destructor no longer closes the descriptor handed out.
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

// The zeroed storage already means the wildcard address and port 0, which lets the system choose
// the port. Only the family and its matching length need setting.
void bind_to_wildcard(int fd, int family) {
  SocketAddress local;
  local.storage.ss_family = static_cast<sa_family_t>(family);
  local.length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local.storage), local.length) != 0)
    throw EIdCouldNotBindSocket(kCouldNotBind);
}

// connect() interrupted by a signal goes on in the background: wait for it and take its outcome.
void connect_to(int fd, const SocketAddress& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) return;
  if (errno != EINTR) raise_last_socket_error();
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    // Waits without a time limit; another signal just starts the wait again.
    const int ready = ::poll(&p, 1, -1);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) raise_last_socket_error();
  }
  // The socket also becomes writable when the connect fails, so only SO_ERROR tells the outcome.
  const int error = read_option(fd, SOL_SOCKET, SO_ERROR);
  if (error != 0) raise_socket_error(socket_error_code(error));
}

// The addresses are not kept; the calls matter for their failures, such as getpeername on a
// connection already lost.
void read_addresses(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
  // getsockname has overwritten the length with the size it used, so the full size is restored for
  // the next call.
  length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) raise_last_socket_error();
}

}  // namespace

SocketConnector::SocketConnector() : resolver_(system_resolver) {}

std::unique_ptr<Stream> SocketConnector::open(const Endpoint& endpoint) {
  const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
  Descriptor descriptor{::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)};
  if (descriptor.fd < 0) raise_last_socket_error();

  // The value is not used, but a failing query ends the attempt here.
  read_option(descriptor.fd, SOL_SOCKET, SO_TYPE);
  // Writes the option only when it is on; 0 leaves small writes to be combined by Nagle's
  // algorithm.
  if (read_option(descriptor.fd, IPPROTO_TCP, TCP_NODELAY) != 0) set_option(descriptor.fd, IPPROTO_TCP, TCP_NODELAY, 0);
  set_option(descriptor.fd, SOL_SOCKET, SO_REUSEADDR, 0);
  bind_to_wildcard(descriptor.fd, family);

  const SocketAddress device = address_of(endpoint, resolver_);
  connect_to(descriptor.fd, device);
  read_addresses(descriptor.fd);
  // From here on the stream holds the descriptor, and the local owner must not close it.
  return std::make_unique<SocketStream>(descriptor.release());
}

}  // namespace ioswitch
