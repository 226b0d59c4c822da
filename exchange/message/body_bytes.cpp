/*
 * Keeps a body's bytes in one growing block. Appending asks reserve for room when the free part is
 * too small, and the destructor returns the block along with its recorded size, so data_ and
 * capacity_ must change together.
 */
#include "exchange/message/body_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/large_blocks.h"

namespace ioswitch {

BodyBytes::~BodyBytes() { free_block(data_, capacity_); }

BodyBytes::BodyBytes(BodyBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// The parameter is a separate object already, so swapping suffices, even on self-assignment, and
// its destructor frees the old block.
BodyBytes& BodyBytes::operator=(BodyBytes other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

void BodyBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // At least double, so that growing in small steps stays linear in the bytes.
  capacity = std::max(capacity, 2 * capacity_);
  data_ = static_cast<char*>(resize_block(data_, capacity_, capacity));
  capacity_ = capacity;
}

void BodyBytes::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // With 10 of 16 bytes used, appending 8 asks for 18 and gets 32.
  if (bytes.size() > capacity_ - size_) reserve(size_ + bytes.size());
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace ioswitch
