/*
 * Holds received bytes between the stream and its readers, who take or skip them from the front
 * while receive_more appends at the back. The first receive of zero bytes marks the peer as closed
 * and closes the stream.
 */
#include "exchange/input_buffer.h"

#include <algorithm>

namespace ioswitch {

std::size_t InputBuffer::take(std::string& out, std::size_t limit) {
  const std::size_t count = std::min(limit, bytes_.size() - start_);
  out.append(bytes_, start_, count);
  start_ += count;
  return count;
}

std::size_t InputBuffer::skip(std::size_t limit) {
  const std::size_t count = std::min(limit, bytes_.size() - start_);
  start_ += count;
  return count;
}

bool InputBuffer::receive_more() {
  if (peer_closed_) return false;
  // Drop what the readers have taken, so the buffer never holds more than one
  // unfinished line and one receive.
  bytes_.erase(0, start_);
  start_ = 0;
  const std::size_t old_size = bytes_.size();
  bytes_.resize(old_size + kReceiveSize);
  std::size_t received = 0;
  try {
    received = stream_.receive(std::span<char>(bytes_.data() + old_size, kReceiveSize));
  } catch (...) {
    // Without this the zero-filled room would count as unread data after a failed receive.
    bytes_.resize(old_size);
    throw;
  }
  bytes_.resize(old_size + received);
  if (received > 0) return true;
  peer_closed_ = true;
  stream_.close();
  return false;
}

bool InputBuffer::wait_readable(int timeout_ms) {
  // Either way the next read need not wait for the stream.
  if (start_ < bytes_.size() || peer_closed_) return true;
  return stream_.wait_readable(timeout_ms);
}

}  // namespace ioswitch
