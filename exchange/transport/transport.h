// The one TCP connection of an exchange, behind a small interface so that the
// reply reader can be driven from memory and another socket layer can be added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/text.h"
#include "common/time_limit.h"

namespace ioswitch {

struct Endpoint {
  Text host;           // without brackets; may hold any characters
  std::uint16_t port;  // low 16 bits of the port number
  bool ipv6;           // the host was written in brackets
};

// A connected byte stream. Every failure is raised as a socket-error kind. Destroying it
// closes the connection: it ends the sending side and releases the socket, never raising.
class Stream {
 public:
  virtual ~Stream() = default;
  // Blocks until every byte is out.
  virtual void send_all(std::string_view bytes) = 0;
  // Waits without limit for data, then receives at most buffer.size() bytes;
  // 0 means the peer closed the connection in order.
  virtual std::size_t receive(std::span<char> buffer) = 0;
  // Waits at most `limit` until a receive would not block.
  virtual bool wait_readable(TimeLimit limit) = 0;
  // Whether a body that ends before its announced length is a failure rather than the bytes
  // that came. In the clear it is not: devices that announce a wrong length rely on that. Over
  // TLS it is, as anyone on the path can end a TCP connection at any record.
  virtual bool short_bodies_fail() const { return false; }
};

// Opens the connection to an endpoint: the whole connection sequence.
class Connector {
 public:
  virtual ~Connector() = default;
  // Makes the system's sockets support ready, once per process, where it needs that; called
  // when a client is created and may raise EIdStackInitializationFailed.
  virtual void start() {}
  // The port of a URL whose port text is empty or no number: 80 in the clear, 443 for TLS.
  virtual std::uint16_t default_port() const { return 80; }
  virtual std::unique_ptr<Stream> open(const Endpoint& endpoint) = 0;
};

}  // namespace ioswitch
