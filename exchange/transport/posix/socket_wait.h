// Waiting for one socket to become ready.
#pragma once

namespace ioswitch {

// poll() on one descriptor, resumed after signals with the time that is left; a negative
// timeout waits without limit. Returns poll's result (-1 with errno set) and the events seen.
int poll_one(int fd, short events, int timeout_ms, short& revents);

}  // namespace ioswitch
