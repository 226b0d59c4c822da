// A listening TCP socket on loopback, for tests that need one of their own.
#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace ioswitch::testing {

// A TCP socket listening on the loopback address of one family (127.0.0.1 or ::1) on a free
// port, with this backlog; the address is what a client connects to. Throws std::runtime_error.
struct LoopbackListener {
  int fd = -1;
  std::uint16_t port = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};
LoopbackListener listen_on_loopback(bool ipv6, int backlog);

}  // namespace ioswitch::testing
