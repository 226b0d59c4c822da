/*
 * Moves bytes through non-blocking Windows sockets and lets a console event end the device's
 * waits. The handler sets one shared flag; the waits sleep in short slices and look at the flag
 * before each, since the event itself does not wake them. Listening starts Windows Sockets, so it
 * comes before the other socket calls. A transfer that would block reports kNotNow, and its caller
 * goes through wait_for before trying again.
 */
#include "device/sockets.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>

#include "common/failures.h"
#include "exchange/transport/windows/winsock.h"  // with <windows.h>, after <winsock2.h>

namespace ioswitch::device {

namespace {

// Set by the console's control handler; every wait looks at it at least this often.
std::atomic<bool> stop{false};
constexpr long long kSliceMs = 100;

// The system runs this on a thread of its own, so the flag is atomic. FALSE leaves an event to the
// next handler.
BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  stop = true;
  return TRUE;
}

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

// What remains until the deadline, at most one slice; 0 when it has passed.
long long slice_left(Clock::time_point deadline) {
  // With 250 ms left the waits take slices of about 100, 100 and 50 ms. Less than one millisecond
  // is cut to 0 and counts as passed. Clock::time_point::max() gives a full slice each time, so
  // only a stop or the socket ends that wait.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return std::clamp<long long>(left, 0, kSliceMs);
}

std::string socket_failure(const std::string& what) {
  return what + ": Windows Sockets error " + std::to_string(ws_WSAGetLastError());
}

Endpoint numeric_endpoint(const sockaddr_storage& address, int length) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "0";
  ws_getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, static_cast<DWORD>(sizeof host), port,
                 static_cast<DWORD>(sizeof port), NI_NUMERICHOST | NI_NUMERICSERV);
  return {host, port};
}

// SOCKET_ERROR is -1, the same number as kNotNow, so it cannot be handed on as it is: a broken
// connection would look like one to try again. A count of 0 passes unchanged.
std::ptrdiff_t moved(int n) {
  if (n != SOCKET_ERROR) return n;
  return ws_WSAGetLastError() == WSAEWOULDBLOCK ? kNotNow : kBroken;
}

Listener listen_with_winsock(const std::string& address, std::uint16_t port) {
  start_winsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (ws_getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("not a numeric IPv4 or IPv6 address: " + address);
  SOCKET socket = ws_socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  u_long non_blocking = 1;
  // On Windows SO_REUSEADDR would let another program take the port; this keeps it the device's.
  BOOL on = TRUE;
  // The chain stops at the first call that fails, so the last error is still that call's.
  // Exclusive use has to be set before the bind.
  bool ok =
      socket != INVALID_SOCKET &&
      ws_setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) == 0 &&
      ws_ioctlsocket(socket, FIONBIO, &non_blocking) == 0 &&
      ws_bind(socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 && ws_listen(socket, 16) == 0;
  // Made before the calls that free and close, which could replace the last error.
  std::string failure = ok ? "" : socket_failure("cannot listen on " + address + " port " + service);
  ws_freeaddrinfo(found);
  if (!ok) {
    if (socket != INVALID_SOCKET) ws_closesocket(socket);
    throw std::runtime_error(failure);
  }
  sockaddr_storage bound{};
  int length = sizeof bound;
  // With port 0 the system has chosen the port, so the real one is asked for here.
  ws_getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length);
  Endpoint endpoint = numeric_endpoint(bound, length);
  return {static_cast<Socket>(socket), endpoint.host, static_cast<std::uint16_t>(std::stoul(endpoint.port))};
}

}  // namespace

Listener listen_on(const std::string& address, std::uint16_t port) {
  try {
    return listen_with_winsock(address, port);
  } catch (const Exception& failure) {
    // Windows Sockets could not be loaded or lacks a function.
    throw std::runtime_error(to_utf8(failure.kind_name() + u": " + failure.message()));
  }
}

void catch_stop_requests() { ::SetConsoleCtrlHandler(on_console_control, TRUE); }

bool stop_requested() { return stop; }

Wait wait_for(Socket socket, Direction direction, Clock::time_point deadline) {
  for (;;) {
    // Looked at first, so a stop wins over a deadline that has also passed.
    if (stop) return Wait::Stopped;
    const long long left = slice_left(deadline);
    if (left == 0) return Wait::Late;
    // select rewrites the set, so each pass builds it anew.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handle(socket), &ready);
    timeval time{0, static_cast<long>(left * 1000)};
    const bool receiving = direction == Direction::Receive;
    const int n = ws_select(0, receiving ? &ready : nullptr, receiving ? nullptr : &ready, nullptr, &time);
    // A failed select is reported as Late, so send_all and close_gently give up as they do at the
    // deadline.
    if (n == SOCKET_ERROR) return Wait::Late;
    if (n > 0) return Wait::Ready;
  }
}

Wait pause_until(Clock::time_point deadline) {
  for (;;) {
    if (stop) return Wait::Stopped;
    const long long left = slice_left(deadline);
    if (left == 0) return Wait::Late;
    ::Sleep(static_cast<DWORD>(left));
  }
}

std::optional<Connection> accept_connection(const Listener& listener) {
  sockaddr_storage peer{};
  int length = sizeof peer;
  // Takes the listener's non-blocking mode.
  SOCKET socket = ws_accept(handle(listener.socket), reinterpret_cast<sockaddr*>(&peer), &length);
  if (socket == INVALID_SOCKET) {
    if (ws_WSAGetLastError() == WSAEMFILE || ws_WSAGetLastError() == WSAENOBUFS) ::Sleep(100);
    return std::nullopt;
  }
  return Connection{static_cast<Socket>(socket), numeric_endpoint(peer, length)};
}

std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size) {
  return moved(ws_recv(handle(socket), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0));
}

std::ptrdiff_t send_some(Socket socket, std::string_view bytes) {
  return moved(
      ws_send(handle(socket), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0));
}

void end_sending(Socket socket) { ws_shutdown(handle(socket), SD_SEND); }

void close_socket(Socket socket) { ws_closesocket(handle(socket)); }

}  // namespace ioswitch::device
