#include "exchange/transport/posix/socket_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "exchange/transport/posix/socket_error_numbers.h"
#include "exchange/transport/posix/socket_wait.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

void SocketStream::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a device that has gone away is a socket error, not SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      raise_last_socket_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::size_t SocketStream::receive(std::span<char> buffer) {
  // recv waits by itself; a time limit is the caller's, through wait_readable.
  for (;;) {
    const ssize_t received = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) raise_last_socket_error();
  }
}

bool SocketStream::wait_readable(TimeLimit limit) {
  short revents = 0;
  const int ready = poll_one(fd_, POLLIN, limit, revents);
  if (ready < 0) raise_last_socket_error();
  return ready > 0;
}

SocketStream::~SocketStream() {
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
}

}  // namespace ioswitch
