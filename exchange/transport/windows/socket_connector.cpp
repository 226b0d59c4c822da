#include "exchange/transport/socket_connector.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/failures.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/windows/socket_error_numbers.h"
#include "exchange/transport/windows/socket_stream.h"
#include "exchange/transport/windows/winsock.h"

namespace ioswitch {

namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  int length = 0;
};

SocketAddress socket_address(const HostAddress& host, std::uint16_t port) {
  SocketAddress address;
  // The port in network order, built by hand: the library's own helpers are looked up only
  // for what the connection itself needs.
  const std::uint8_t port_bytes[2] = {static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
  if (host.ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_port, port_bytes, 2);
    std::memcpy(&in6->sin6_addr, host.bytes.data(), 16);
    address.length = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_port, port_bytes, 2);
    std::memcpy(&in->sin_addr, host.bytes.data(), 4);
    address.length = sizeof *in;
  }
  return address;
}

// Owns the socket until the connection stands, so every failure releases it.
struct OwnedSocket {
  SOCKET socket;
  ~OwnedSocket() {
    if (socket != INVALID_SOCKET) ws_closesocket(socket);
  }
  SOCKET release() { return std::exchange(socket, INVALID_SOCKET); }
};

int read_option(SOCKET socket, int level, int name) {
  int value = 0;
  int length = sizeof value;
  if (ws_getsockopt(socket, level, name, reinterpret_cast<char*>(&value), &length) == SOCKET_ERROR)
    raise_last_socket_error();
  return value;
}

void set_option(SOCKET socket, int level, int name, int value) {
  if (ws_setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == SOCKET_ERROR)
    raise_last_socket_error();
}

void bind_to_wildcard(SOCKET socket, int family) {
  SocketAddress local;
  local.storage.ss_family = static_cast<ADDRESS_FAMILY>(family);
  local.length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (ws_bind(socket, reinterpret_cast<sockaddr*>(&local.storage), local.length) == SOCKET_ERROR)
    throw EIdCouldNotBindSocket(kCouldNotBind);
}

void set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (ws_ioctlsocket(socket, FIONBIO, &non_blocking) == SOCKET_ERROR) raise_last_socket_error();
}

// Without a limit: one blocking call. With one: a connect that goes on in the background,
// waited for with select, so that the wait can end (EIdConnectTimeout).
void connect_to(SOCKET socket, const SocketAddress& address, TimeLimit limit) {
  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  if (!limit) {
    if (ws_connect(socket, target, address.length) == SOCKET_ERROR) raise_last_socket_error();
    return;
  }
  set_blocking(socket, false);
  if (ws_connect(socket, target, address.length) == SOCKET_ERROR) {
    if (ws_WSAGetLastError() != WSAEWOULDBLOCK) raise_last_socket_error();
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval time = select_time(*limit);
    const int ready = ws_select(0, nullptr, &writable, &failed, &time);
    if (ready == SOCKET_ERROR) raise_last_socket_error();
    if (ready == 0) throw EIdConnectTimeout(kConnectTimeout);
    // FD_ISSET would call into the library by a link-time import; the set is plain data.
    if (std::find(failed.fd_array, failed.fd_array + failed.fd_count, socket) != failed.fd_array + failed.fd_count) {
      const int error = read_option(socket, SOL_SOCKET, SO_ERROR);
      raise_socket_error(socket_error_code(error != 0 ? error : WSAECONNREFUSED));
    }
  }
  set_blocking(socket, true);
}

void read_addresses(SOCKET socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (ws_getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) raise_last_socket_error();
  length = sizeof address;
  if (ws_getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) raise_last_socket_error();
}

}  // namespace

void SocketConnector::start() { start_winsock(); }

std::unique_ptr<Stream> SocketConnector::open(const Endpoint& endpoint) {
  const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
  OwnedSocket owned{ws_socket(family, SOCK_STREAM, IPPROTO_TCP)};
  if (owned.socket == INVALID_SOCKET) raise_last_socket_error();

  // Each step below can fail with its own socket error, which is then the report.
  read_option(owned.socket, SOL_SOCKET, SO_TYPE);
  if (read_option(owned.socket, IPPROTO_TCP, TCP_NODELAY) != 0) set_option(owned.socket, IPPROTO_TCP, TCP_NODELAY, 0);
  set_option(owned.socket, SOL_SOCKET, SO_REUSEADDR, 0);
  bind_to_wildcard(owned.socket, family);

  const SocketAddress device = socket_address(host_address(endpoint, resolver_), endpoint.port);
  connect_to(owned.socket, device, connect_limit_);
  // Asking for both addresses can fail too, as when the device has already reset the connection.
  read_addresses(owned.socket);
  return std::make_unique<SocketStream>(owned.release());
}

}  // namespace ioswitch
