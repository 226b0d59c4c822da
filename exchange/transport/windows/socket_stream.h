// A connected Windows Sockets TCP socket as the exchange's byte stream.
#pragma once

#include <winsock2.h>

#include "exchange/transport/transport.h"

namespace ioswitch {

class SocketStream : public Stream {
 public:
  // Takes over a connected socket.
  explicit SocketStream(SOCKET socket) : socket_(socket) {}
  // Ends the sending side and closes the socket.
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  void send_all(std::string_view bytes) override;
  std::size_t receive(std::span<char> buffer) override;
  bool wait_readable(TimeLimit limit) override;

 private:
  SOCKET socket_;
};

// A limit as select() takes it.
timeval select_time(std::chrono::milliseconds limit);

// Waits at most `limit` until the socket is readable; returns select's count (0 when the time
// ran out), or raises the socket error.
int wait_for_socket(SOCKET socket, TimeLimit limit);

}  // namespace ioswitch
