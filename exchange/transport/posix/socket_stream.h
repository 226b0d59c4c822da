// A connected TCP socket as the exchange's byte stream.
#pragma once

#include "exchange/transport/transport.h"

namespace ioswitch {

class SocketStream : public Stream {
 public:
  // Takes over a connected socket descriptor.
  explicit SocketStream(int fd) : fd_(fd) {}
  // Ends the sending side and closes the descriptor.
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  void send_all(std::string_view bytes) override;
  std::size_t receive(std::span<char> buffer) override;
  bool wait_readable(TimeLimit limit) override;

 private:
  int fd_;
};

}  // namespace ioswitch
