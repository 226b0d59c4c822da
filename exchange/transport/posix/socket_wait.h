// Waiting for one socket to become ready.
#pragma once

#include "common/time_limit.h"

namespace ioswitch {

// poll() on one descriptor, resumed after signals with the time that is left. Returns poll's
// result (-1 with errno set) and the events seen.
int poll_one(int fd, short events, TimeLimit limit, short& revents);

}  // namespace ioswitch
