// Touching a fresh 100 MiB block page by page costs tens of thousands of page faults, which
// would dominate the time of a large reply: blocks of 8 MiB and more are mappings of their
// own, advised to use transparent huge pages, and they grow with mremap, which moves their
// pages instead of copying them. The advice covers the whole mapping, so that it stays one
// mapping that mremap can move.
#include "common/large_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace ioswitch {

namespace {

constexpr std::size_t kLarge = std::size_t{8} << 20;

bool is_large(std::size_t size) { return size >= kLarge; }

std::size_t whole_pages(std::size_t size) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

void* checked(void* block) {
  if (block == nullptr || block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

}  // namespace

void* resize_block(void* block, std::size_t old_size, std::size_t size) {
  if (!is_large(size)) {
    if (!is_large(old_size)) return checked(std::realloc(block, size == 0 ? 1 : size));
    void* smaller = checked(std::malloc(size == 0 ? 1 : size));
    std::memcpy(smaller, block, size);
    free_block(block, old_size);
    return smaller;
  }
  void* large = nullptr;
  if (is_large(old_size)) {
    large = checked(::mremap(block, whole_pages(old_size), whole_pages(size), MREMAP_MAYMOVE));
  } else {
    large = checked(::mmap(nullptr, whole_pages(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (block != nullptr) std::memcpy(large, block, old_size < size ? old_size : size);
    std::free(block);
  }
  // Advice is a hint and may be refused.
  ::madvise(large, whole_pages(size), MADV_HUGEPAGE);
  return large;
}

void free_block(void* block, std::size_t size) noexcept {
  if (is_large(size)) {
    ::munmap(block, whole_pages(size));
  } else {
    std::free(block);
  }
}

}  // namespace ioswitch
