#include "exchange/transport/posix/socket_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "exchange/transport/posix/socket_error_numbers.h"
#include "exchange/transport/posix/socket_wait.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

constexpr std::int32_t kShutDown = 10058;

}  // namespace

void SocketStream::send_all(std::string_view bytes) {
  if (fd_ < 0) raise_socket_error(kShutDown);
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
  // Once our side is closed (the reader closes it after the device's orderly close),
  // there is nothing more to read.
  if (fd_ < 0) return 0;
  short revents = 0;
  if (poll_one(fd_, POLLIN, -1, revents) < 0) raise_last_socket_error();
  for (;;) {
    const ssize_t received = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) raise_last_socket_error();
  }
}

bool SocketStream::wait_readable(int timeout_ms) {
  if (fd_ < 0) return true;
  short revents = 0;
  const int ready = poll_one(fd_, POLLIN, timeout_ms, revents);
  if (ready < 0) raise_last_socket_error();
  return ready > 0;
}

bool SocketStream::still_open() {
  if (fd_ < 0) return false;
  short revents = 0;
  const int ready = poll_one(fd_, POLLIN, 0, revents);
  if (ready < 0) return false;
  if (ready == 0) return true;
  // Readable: data still waiting means open; an orderly close, a reset, an abort or a
  // shut-down socket all mean closed, and none of them is a failure here.
  char probe;
  const ssize_t peeked = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked > 0) return true;
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  return false;
}

void SocketStream::close() {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace ioswitch
