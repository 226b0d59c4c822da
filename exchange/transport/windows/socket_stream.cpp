/*
 * Carries bytes over one owned socket and raises the last error as soon as a call reports
 * SOCKET_ERROR. Receiving goes through the same select helper as the timed wait, only without a
 * limit, and the destructor ends the connection.
 */
#include "exchange/transport/windows/socket_stream.h"

#include <algorithm>
#include <climits>

#include "common/failures.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/windows/socket_error_numbers.h"
#include "exchange/transport/windows/winsock.h"

namespace ioswitch {

// 1500 ms becomes 1 s and 500000 µs. A negative limit counts as 0, which polls once, and the upper
// clamp keeps the seconds within a 32-bit long.
timeval select_time(std::chrono::milliseconds limit) {
  const long long ms = std::clamp<long long>(limit.count(), 0, INT_MAX);
  return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

int wait_for_socket(SOCKET socket, TimeLimit limit) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval time = limit ? select_time(*limit) : timeval{};
  // A null time waits without end, whereas a zeroed timeval would return at once. Winsock ignores
  // the first argument.
  const int ready = ws_select(0, &readable, nullptr, nullptr, limit ? &time : nullptr);
  if (ready == SOCKET_ERROR) raise_last_socket_error();
  return ready;
}

void SocketStream::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int sent = ws_send(socket_, bytes.data(), piece, 0);
    if (sent == SOCKET_ERROR) raise_last_socket_error();
    // A send may take fewer bytes than offered; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::size_t SocketStream::receive(std::span<char> buffer) {
  wait_for_socket(socket_, kNoTimeLimit);
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int received = ws_recv(socket_, buffer.data(), size, 0);
  if (received == SOCKET_ERROR) raise_last_socket_error();
  return static_cast<std::size_t>(received);
}

// A close by the peer also counts as readable; the receive that follows then returns 0.
bool SocketStream::wait_readable(TimeLimit limit) { return wait_for_socket(socket_, limit) > 0; }

SocketStream::~SocketStream() {
  ws_shutdown(socket_, SD_SEND);
  ws_closesocket(socket_);
}

}  // namespace ioswitch
