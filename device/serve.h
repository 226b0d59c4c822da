// How the simulated device serves: connections one after another, each bounded in size and
// time, until a stop is requested.
#pragma once

#include <cstddef>
#include <string>

#include "device/answer.h"
#include "device/sockets.h"

namespace ioswitch::device {

// The most bytes a request head may take, request line and header lines together.
constexpr std::size_t kHeadLimit = 8192;

// What stands between an accepted connection and the request reader (TLS, with --tls).
class ConnectionLayer {
 public:
  virtual ~ConnectionLayer() = default;
  // Takes over the accepted (non-blocking) socket and returns the non-blocking one the
  // request is read from and answered on, or nothing when the connection could not be taken
  // up by the deadline (it is then closed). Its waits for the client end by the deadline or
  // `timeout_ms` after an answer was handed to it, so that a client that stops half-way
  // never holds the device.
  virtual std::optional<Socket> open(Socket socket, Clock::time_point deadline, int timeout_ms) = 0;
  // After the socket from open() was closed: ends the connection.
  virtual void close() = 0;
};

// Serves until a stop is requested. Each connection gets `timeout_ms` from its acceptance to
// deliver its request head (the layer's start, a TLS handshake, included); a complete head is
// answered `answer_delay_ms` after it arrived (a slow or hung device, for trying a client's
// time limits), and the answer gets `timeout_ms` to go out. Every request line is logged to
// standard error. With a layer, each connection goes through it.
void serve(const Listener& listener, Outputs& outputs, const std::string& password, int timeout_ms,
           int answer_delay_ms = 0, ConnectionLayer* layer = nullptr);

}  // namespace ioswitch::device
