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

// A port on loopback that refuses every connection: a socket bound to it that never listens,
// held for as long as this lives, so that no other process can take the port meanwhile.
// Throws std::runtime_error.
class RefusingPort {
 public:
  explicit RefusingPort(bool ipv6 = false);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace ioswitch::testing
