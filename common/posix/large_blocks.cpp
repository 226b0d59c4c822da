// Touching a fresh 100 MiB block page by page costs tens of thousands of page faults, which
// would dominate the time of a large reply: blocks of 2 MiB and more are mappings of their
// own, advised to use transparent huge pages, and they grow with mremap, which moves their
// pages instead of copying them. The advice covers the whole mapping, so that it stays one
// mapping that mremap can move.
//
// The kernel backs a range with a huge page only where the range is aligned to the huge page
// size and lies whole inside the mapping, and a range that already holds small pages keeps
// them. So a large block starts on a huge page boundary, spans whole huge pages, and moves,
// when it grows, to a place that starts on one too: every byte of it can live in huge pages.
#include "common/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ioswitch {

namespace {

// The huge page size of x86-64 and of arm64 and armhf with 4 KiB pages. Where the system's
// is another, the blocks are merely aligned more than needed.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool is_large(std::size_t size) { return size >= kHugePage; }

std::size_t whole_huge_pages(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

void* checked(void* block) {
  if (block == nullptr || block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

// A fresh mapping of `size` bytes (whole huge pages) that starts on a huge page boundary:
// mapped with a huge page to spare, then trimmed at both ends.
char* map_aligned(std::size_t size) {
  if (size > SIZE_MAX - kHugePage) throw std::bad_alloc();
  auto* mapped = static_cast<char*>(
      checked(::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)));
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(mapped) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(mapped, head);
  if (head < kHugePage) ::munmap(mapped + head + size, kHugePage - head);
  // Advice is a hint and may be refused.
  ::madvise(mapped + head, size, MADV_HUGEPAGE);
  return mapped + head;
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
  const std::size_t mapped = whole_huge_pages(size);
  if (!is_large(old_size)) {
    char* large = map_aligned(mapped);
    if (block != nullptr) std::memcpy(large, block, old_size < size ? old_size : size);
    std::free(block);
    return large;
  }
  const std::size_t old_mapped = whole_huge_pages(old_size);
  if (mapped == old_mapped) return block;
  // In place where the pages after the block are free, which keeps its alignment.
  void* grown = ::mremap(block, old_mapped, mapped, 0);
  if (grown != MAP_FAILED) {
    ::madvise(grown, mapped, MADV_HUGEPAGE);
    return grown;
  }
  // Else moved onto a fresh aligned mapping, which the move replaces; its untouched pages
  // cost no memory.
  char* target = map_aligned(mapped);
  void* moved = ::mremap(block, old_mapped, mapped, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    ::munmap(target, mapped);
    throw std::bad_alloc();
  }
  ::madvise(moved, mapped, MADV_HUGEPAGE);
  return moved;
}

void free_block(void* block, std::size_t size) noexcept {
  if (is_large(size)) {
    ::munmap(block, whole_huge_pages(size));
  } else {
    std::free(block);
  }
}

}  // namespace ioswitch
