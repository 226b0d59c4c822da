#include "exchange/transport/posix/socket_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace ioswitch {

int poll_one(int fd, short events, int timeout_ms, short& revents) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready >= 0) {
      revents = p.revents;
      return ready;
    }
    if (errno != EINTR) return -1;
    if (timeout_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout_ms = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace ioswitch
