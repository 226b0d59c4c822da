// The bytes received from the connection and not yet taken by a reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "exchange/message/body_bytes.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class InputBuffer {
 public:
  // At most this many bytes are asked for per receive into this buffer.
  static constexpr std::size_t kReceiveSize = 32768;
  // At most this many per receive straight into a body's block (receive_into): the larger
  // step halves the system calls of a long body; much larger ones gained nothing.
  static constexpr std::size_t kBodyReceiveSize = 65536;
  // What a receive asks for while short lines are read between the parts of a body that go
  // straight into its block (see receive_into), so that few of its bytes take the way
  // through this buffer.
  static constexpr std::size_t kLineReceiveSize = 256;

  // read_limit bounds every wait for data in receive_more.
  explicit InputBuffer(Stream& stream, TimeLimit read_limit = kNoTimeLimit)
      : stream_(stream), read_limit_(read_limit) {}

  std::string_view unread() const { return std::string_view(bytes_.get() + start_, end_ - start_); }
  void consume(std::size_t count) { start_ += count; }
  // Moves at most `limit` unread bytes to the end of `out`; returns how many.
  std::size_t take(BodyBytes& out, std::size_t limit);
  // Drops up to `limit` unread bytes; returns how many were dropped.
  std::size_t skip(std::size_t limit);

  // Receives once, waiting at most the read limit (EIdReadTimeout when it runs out). Returns
  // false when the peer has closed the connection in order; socket errors are raised.
  bool receive_more();
  // The same with nothing unread, straight into the room past the body's bytes, at most
  // `limit` bytes of it: a long body is not copied on its way into its block. Up to `beyond`
  // bytes more may come in the same receive; they stay here, unread (the lines after a chunk,
  // which then need no receive of their own). Returns how many bytes came to the body; 0
  // when the peer has closed the connection.
  std::size_t receive_into(BodyBytes& body, std::size_t limit, std::size_t beyond = 0);
  // Unread bytes are there, or arrive (or the close does) within `limit`, whatever the read
  // limit.
  bool wait_readable(TimeLimit limit);
  // The stream's rule for a body shorter than its announced length (Stream::short_bodies_fail).
  bool short_bodies_fail() const { return stream_.short_bodies_fail(); }
  // Whether receive_more asks for kLineReceiveSize bytes rather than kReceiveSize.
  void receive_lines_only(bool lines_only) { receive_size_ = lines_only ? kLineReceiveSize : kReceiveSize; }

 private:
  Stream& stream_;
  // Received bytes fill [0, end_) of capacity_. The room past them is never cleared: a short
  // reply touches only the pages its bytes take, which one switch feels in its start-up.
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool peer_closed_ = false;
  TimeLimit read_limit_;
  std::size_t receive_size_ = kReceiveSize;

  // One receive into `room`, waiting at most the read limit; records the close.
  std::size_t receive_once(std::span<char> room);
  // At least `size` bytes of room, the received bytes kept.
  void reserve(std::size_t size);
};

}  // namespace ioswitch
