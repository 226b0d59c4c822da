// A connector that hands out a test's MemoryStream, so that the client can be driven from a
// script in memory and the test can look at the stream after the exchange.
#pragma once

#include <memory>

#include "tests/support/memory_stream.h"

namespace ioswitch::testing {

class StreamConnector : public Connector {
 public:
  explicit StreamConnector(MemoryStream& stream) : stream_(stream) {}
  std::unique_ptr<Stream> open(const Endpoint&) override { return std::make_unique<Borrowed>(stream_); }

 private:
  // Passes every call on; the stream outlives it.
  class Borrowed : public Stream {
   public:
    explicit Borrowed(MemoryStream& stream) : stream_(stream) {}
    void send_all(std::string_view bytes) override { stream_.send_all(bytes); }
    std::size_t receive(std::span<char> buffer) override { return stream_.receive(buffer); }
    bool wait_readable(TimeLimit limit) override { return stream_.wait_readable(limit); }

   private:
    MemoryStream& stream_;
  };
  MemoryStream& stream_;
};

}  // namespace ioswitch::testing
