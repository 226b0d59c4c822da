// The bytes of a body as they arrive: one block that grows where it stands.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ioswitch {

// A body never exists twice while it grows: unlike a string, whose growth copies it into a
// new block, a large block grows by remapping its pages (see common/large_blocks.h), so a body
// of unannounced size costs its own size in memory, not up to twice that.
class BodyBytes {
 public:
  BodyBytes() = default;
  BodyBytes(std::string_view bytes) { append(bytes); }  // NOLINT: a body from its bytes
  ~BodyBytes();
  BodyBytes(const BodyBytes& other) : BodyBytes(other.view()) {}
  BodyBytes(BodyBytes&& other) noexcept;
  BodyBytes& operator=(BodyBytes other) noexcept;
  BodyBytes& operator=(std::string_view bytes) { return *this = BodyBytes(bytes); }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: read as bytes everywhere
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

  // Room for at least `capacity` bytes in all, and at least twice the room before when it
  // grows, so that growing in small steps stays linear in the bytes; never shrinks.
  void reserve(std::size_t capacity);
  void append(std::string_view bytes);
  // The room past the bytes, where bytes may be received straight into the block; `count`
  // bytes written at its start become the body's last.
  std::span<char> spare() { return {data_ + size_, capacity_ - size_}; }
  void added(std::size_t count) { size_ += count; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ioswitch
