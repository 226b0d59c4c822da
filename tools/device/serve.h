// How the simulated device serves: connections one after another, each bounded in size and
// time, until a stop is requested.
#pragma once

#include <cstddef>
#include <string>

#include "tools/device/answer.h"
#include "tools/device/sockets.h"

namespace ioswitch::device {

// The most bytes a request head may take, request line and header lines together.
constexpr std::size_t kHeadLimit = 8192;

// Serves until a stop is requested. Each connection gets `timeout_ms` to deliver its
// request head; a complete head is answered `answer_delay_ms` after it arrived (a slow or
// hung device, for trying a client's time limits). Every request line is logged to
// standard error.
void serve(const Listener& listener, Outputs& outputs, const std::string& password, int timeout_ms,
           int answer_delay_ms = 0);

}  // namespace ioswitch::device
