/*
 * Opens, connects, reads, writes and closes TCP sockets through Windows Sockets. start_sockets
 * comes first, then open_socket, whose handle the caller owns until close_socket or end_connection
 * gives it back. A failing call raises the library's last error, but bind_socket answers false and
 * the two closing calls ignore their results. Time limits rest on select, in wait_for_socket for
 * reading and finish_connect for connecting.
 */
#include "exchange/transport/socket_calls.h"

#include <algorithm>
#include <climits>

#include "exchange/transport/socket_address.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/windows/socket_error_numbers.h"
#include "exchange/transport/windows/winsock.h"

namespace ioswitch {

namespace {

// A limit as select() takes it.
timeval select_time(std::chrono::milliseconds limit) {
  // A negative limit becomes 0, which makes select poll, and the upper bound keeps the seconds
  // within a long. 1500 ms gives 1 s and 500000 microseconds.
  const long long ms = std::clamp<long long>(limit.count(), 0, INT_MAX);
  return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

// Waits at most `limit` until the socket is readable; returns select's count (0 when the time
// ran out), or raises the socket error.
int wait_for_socket(SOCKET socket, TimeLimit limit) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval time = limit ? select_time(*limit) : timeval{};
  // No limit must reach select as a null pointer, which waits without end; a zero timeval would
  // return at once. Windows ignores the first argument.
  const int ready = ws_select(0, &readable, nullptr, nullptr, limit ? &time : nullptr);
  if (ready == SOCKET_ERROR) raise_last_socket_error();
  return ready;
}

using SystemAddress = SocketAddress<sockaddr_storage, int>;

SystemAddress system_address(const HostAddress& host, std::uint16_t port) {
  return socket_address<sockaddr_in, sockaddr_in6, sockaddr_storage, int>(host, port, {AF_INET, AF_INET6});
}

int read_socket_option(SOCKET socket, SocketOption option) {
  int value = 0;
  int length = sizeof value;
  if (ws_getsockopt(socket, option.level, option.name, reinterpret_cast<char*>(&value), &length) == SOCKET_ERROR)
    raise_last_socket_error();
  return value;
}

void set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (ws_ioctlsocket(socket, FIONBIO, &non_blocking) == SOCKET_ERROR) raise_last_socket_error();
}

// Waits at most `limit` for the connect under way, with select; false when the limit ran out.
bool finish_connect(SOCKET socket, std::chrono::milliseconds limit) {
  // Windows reports a successful connect in the write set and a failed one in the except set;
  // watching the write set alone would turn a refusal into a time-out.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval time = select_time(limit);
  const int ready = ws_select(0, nullptr, &writable, &failed, &time);
  if (ready == SOCKET_ERROR) raise_last_socket_error();
  if (ready == 0) return false;
  // FD_ISSET would call into the library by a link-time import; the set is plain data.
  if (std::find(failed.fd_array, failed.fd_array + failed.fd_count, socket) != failed.fd_array + failed.fd_count) {
    // select tells only that the connect failed; SO_ERROR holds the reason. A 0 there is reported
    // as a refused connection.
    const int error = read_socket_option(socket, {SOL_SOCKET, SO_ERROR});
    raise_socket_error(socket_error_code(error != 0 ? error : wsa::kConnectionRefused));
  }
  return true;
}

}  // namespace

const SocketOption kTypeOption{SOL_SOCKET, SO_TYPE};
const SocketOption kNoDelayOption{IPPROTO_TCP, TCP_NODELAY};
const SocketOption kReuseAddressOption{SOL_SOCKET, SO_REUSEADDR};

void start_sockets() { start_winsock(); }

SocketHandle open_socket(bool ipv6) {
  const SOCKET socket = ws_socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) raise_last_socket_error();
  return socket;
}

void close_socket(SocketHandle socket) { ws_closesocket(socket); }

int read_option(SocketHandle socket, SocketOption option) { return read_socket_option(socket, option); }

void set_option(SocketHandle socket, SocketOption option, int value) {
  if (ws_setsockopt(socket, option.level, option.name, reinterpret_cast<const char*>(&value), sizeof value) ==
      SOCKET_ERROR)
    raise_last_socket_error();
}

bool bind_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port) {
  const SystemAddress local = system_address(address, port);
  return ws_bind(socket, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != SOCKET_ERROR;
}

// Without a limit: one blocking call. With one: a connect that goes on in the background,
// waited for with select, so that the wait can end.
bool connect_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port, TimeLimit limit) {
  const SystemAddress device = system_address(address, port);
  const auto* target = reinterpret_cast<const sockaddr*>(&device.storage);
  if (!limit) {
    if (ws_connect(socket, target, device.length) == SOCKET_ERROR) raise_last_socket_error();
    return true;
  }
  // Must come before ws_connect, which would otherwise block past the limit.
  set_blocking(socket, false);
  if (ws_connect(socket, target, device.length) == SOCKET_ERROR) {
    // On a non-blocking socket this error only means that the connect has begun.
    if (ws_WSAGetLastError() != wsa::kWouldBlock) raise_last_socket_error();
    // On false the socket is still open and non-blocking, with the connect unfinished; closing it
    // is left to the caller.
    if (!finish_connect(socket, *limit)) return false;
  }
  // Back to blocking, so that ws_send waits for room instead of failing.
  set_blocking(socket, true);
  return true;
}

// The addresses themselves are dropped: the calls are made for their errors, which show a
// connection already lost.
void read_addresses(SocketHandle socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (ws_getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) raise_last_socket_error();
  // The call before has overwritten length with the size it filled in.
  length = sizeof address;
  if (ws_getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) raise_last_socket_error();
}

// May send less than it was given; the caller goes on from the returned count.
std::size_t send_some(SocketHandle socket, std::string_view bytes) {
  const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  const int sent = ws_send(socket, bytes.data(), piece, 0);
  if (sent == SOCKET_ERROR) raise_last_socket_error();
  return static_cast<std::size_t>(sent);
}

// Returns 0 when the peer has ended its sending side, or when the buffer is empty.
std::size_t receive_some(SocketHandle socket, std::span<char> buffer) {
  wait_for_socket(socket, kNoTimeLimit);
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int received = ws_recv(socket, buffer.data(), size, 0);
  if (received == SOCKET_ERROR) raise_last_socket_error();
  return static_cast<std::size_t>(received);
}

bool wait_until_readable(SocketHandle socket, TimeLimit limit) { return wait_for_socket(socket, limit) > 0; }

void end_connection(SocketHandle socket) {
  // Tells the peer that no more data comes before the handle goes. Neither result is checked, so a
  // broken connection raises nothing here.
  ws_shutdown(socket, SD_SEND);
  ws_closesocket(socket);
}

}  // namespace ioswitch
