// Large blocks on Windows: the C runtime's heap, which grows a block in place where it can.
#include "common/large_blocks.h"

#include <cstdlib>
#include <new>

namespace ioswitch {

void* resize_block(void* block, std::size_t, std::size_t size) {
  void* resized = std::realloc(block, size == 0 ? 1 : size);
  if (resized == nullptr) throw std::bad_alloc();
  return resized;
}

void free_block(void* block, std::size_t) noexcept { std::free(block); }

}  // namespace ioswitch
