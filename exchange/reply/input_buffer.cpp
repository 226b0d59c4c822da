#include "exchange/reply/input_buffer.h"

#include <algorithm>

#include "common/failures.h"

namespace ioswitch {

std::size_t InputBuffer::take(BodyBytes& out, std::size_t limit) {
  const std::size_t count = std::min(limit, end_ - start_);
  out.append(std::string_view(bytes_).substr(start_, count));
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
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(start_), bytes_.begin() + static_cast<std::ptrdiff_t>(end_),
            bytes_.begin());
  end_ -= start_;
  start_ = 0;
  if (bytes_.size() < end_ + kReceiveSize) bytes_.resize(end_ + kReceiveSize);
  if (read_limit_ && !stream_.wait_readable(read_limit_)) throw EIdReadTimeout(kReadTimeout);
  const std::size_t received = stream_.receive(std::span<char>(bytes_.data() + end_, kReceiveSize));
  end_ += received;
  if (received > 0) return true;
  peer_closed_ = true;
  return false;
}

bool InputBuffer::wait_readable(TimeLimit limit) {
  if (start_ < end_ || peer_closed_) return true;
  return stream_.wait_readable(limit);
}

}  // namespace ioswitch
