#include "exchange/reply/input_buffer.h"

#include <algorithm>
#include <memory>

#include "common/failures.h"
#include "common/trace.h"

namespace ioswitch {

std::size_t InputBuffer::take(BodyBytes& out, std::size_t limit) {
  const std::size_t count = std::min(limit, end_ - start_);
  out.append(std::string_view(bytes_.get() + start_, count));
  start_ += count;
  return count;
}

std::size_t InputBuffer::skip(std::size_t limit) {
  const std::size_t count = std::min(limit, end_ - start_);
  start_ += count;
  return count;
}

bool InputBuffer::receive_more() {
  if (peer_closed_) return false;
  // Drop what the readers have taken, so the buffer never holds more than one
  // unfinished line and one receive.
  std::copy(bytes_.get() + start_, bytes_.get() + end_, bytes_.get());
  end_ -= start_;
  start_ = 0;
  reserve(end_ + kReceiveSize);
  const std::size_t received = receive_once(std::span<char>(bytes_.get() + end_, receive_size_));
  end_ += received;
  return received > 0;
}

std::size_t InputBuffer::receive_into(BodyBytes& body, std::size_t limit, std::size_t beyond) {
  if (peer_closed_) return 0;
  const std::span<char> spare = body.spare();
  const std::size_t received = receive_once(spare.first(std::min(limit + beyond, spare.size())));
  const std::size_t kept = std::min(received, limit);
  // Nothing was unread, so what came past the limit is all there is here; the room is made
  // while the buffer holds nothing, so that growing it keeps no bytes.
  const std::size_t past = received - kept;
  start_ = 0;
  end_ = 0;
  reserve(std::max(past, kReceiveSize));
  std::copy_n(spare.data() + kept, past, bytes_.get());
  end_ = past;
  body.added(kept);
  return kept;
}

std::size_t InputBuffer::receive_once(std::span<char> room) {
  if (read_limit_ && !stream_.wait_readable(read_limit_)) throw EIdReadTimeout(kReadTimeout);
  const std::size_t received = stream_.receive(room);
  if (received == 0) peer_closed_ = true;
  if (tracing()) trace_received(received);
  return received;
}

void InputBuffer::reserve(std::size_t size) {
  if (size <= capacity_) return;
  // Growing at least twofold keeps a long line from being copied once per receive.
  const std::size_t capacity = std::max(size, 2 * capacity_);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(bytes_.get(), end_, grown.get());
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

bool InputBuffer::wait_readable(TimeLimit limit) {
  if (start_ < end_ || peer_closed_) return true;
  return stream_.wait_readable(limit);
}

}  // namespace ioswitch
