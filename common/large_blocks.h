// Blocks of memory that may grow large, such as a reply body.
#pragma once

#include <cstddef>

namespace ioswitch {

// A block of `size` bytes in place of `block` (null: none yet) of `old_size` bytes, its
// contents kept up to the smaller size; raises std::bad_alloc. A large block is backed by
// huge pages where the system offers them on request, and grows by remapping its pages
// rather than copying them where the system can, so that growing never holds the old and
// the new block at once.
void* resize_block(void* block, std::size_t old_size, std::size_t size);
// Releases a block of `size` bytes.
void free_block(void* block, std::size_t size) noexcept;

}  // namespace ioswitch
