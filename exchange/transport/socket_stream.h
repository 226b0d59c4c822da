// A connected TCP socket as the exchange's byte stream, over the system's calls of
// socket_calls.h.
#pragma once

#include "exchange/transport/socket_calls.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class SocketStream : public Stream {
 public:
  // Takes over a connected socket.
  explicit SocketStream(SocketHandle socket) : socket_(socket) {}
  // Ends the sending side and closes the socket.
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  void send_all(std::string_view bytes) override;
  std::size_t receive(std::span<char> buffer) override;
  bool wait_readable(TimeLimit limit) override;

 private:
  SocketHandle socket_;
};

}  // namespace ioswitch
