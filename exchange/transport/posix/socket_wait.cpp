/*
 * Waits with poll() for one descriptor, measuring a limit against a fixed deadline so that
 * repeated signals can't lengthen the wait.
 */
#include "exchange/transport/posix/socket_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace ioswitch {

int poll_one(int fd, short events, TimeLimit limit, short& revents) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
  for (;;) {
    // poll() takes an int of milliseconds; -1 waits without limit.
    int timeout_ms = -1;
    if (limit) {
      // Rounds up, because 0.4 ms cut down to 0 would end the wait early. A deadline already past
      // gives 0, a single check without waiting.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready >= 0) {
      revents = p.revents;
      return ready;
    }
    if (errno != EINTR) return -1;
  }
}

}  // namespace ioswitch
