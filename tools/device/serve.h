// The socket side of the simulated device: one listening socket, connections served
// one after another, each bounded in size and time, until SIGINT or SIGTERM.
#pragma once

#include <cstdint>
#include <string>

#include "tools/device/answer.h"

namespace ioswitch::device {

// The most bytes a request head may take, request line and header lines together.
constexpr std::size_t kHeadLimit = 8192;

struct Listener {
  int fd = -1;
  std::string address;  // numeric, as bound
  std::uint16_t port = 0;
};

// Binds a TCP listener to a numeric IPv4 or IPv6 address (no name is looked up);
// port 0 lets the system pick a free one. Throws std::runtime_error with the reason.
Listener listen_on(const std::string& address, std::uint16_t port);

// From here on SIGINT and SIGTERM end serve() cleanly instead of killing the process.
void catch_stop_signals();

// What stands between an accepted connection and the request reader (TLS, with --tls).
class ConnectionLayer {
 public:
  virtual ~ConnectionLayer() = default;
  // Takes over the accepted (non-blocking) descriptor and returns the non-blocking one the
  // request is read from and answered on, or -1 when the connection could not be taken up
  // within `timeout_ms` (it is then closed).
  virtual int open(int fd, int timeout_ms) = 0;
  // After the descriptor from open() was closed: ends the connection.
  virtual void close() = 0;
};

// Serves until a stop signal arrives. Each connection gets `timeout_ms` to deliver its
// request head; a complete head is answered `answer_delay_ms` after it arrived (a slow or
// hung device, for trying a client's time limits). Every request line is logged to
// standard error. With a layer, each connection goes through it.
void serve(const Listener& listener, Outputs& outputs, const std::string& password, int timeout_ms,
           int answer_delay_ms = 0, ConnectionLayer* layer = nullptr);

}  // namespace ioswitch::device
