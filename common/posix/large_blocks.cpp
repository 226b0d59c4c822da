// Touching a fresh 100 MiB block page by page costs tens of thousands of page faults, which
// would dominate the time of a large reply: blocks of 2 MiB and more are mappings of their
// own, advised to use transparent huge pages, and they grow with mremap, which moves their
// pages instead of copying them. The advice covers the whole mapping, so that it stays one
// mapping that mremap can move.
//
// The kernel backs a range with a huge page only where the range is aligned to the huge page
// size and lies whole inside the mapping, and a range that already holds small pages keeps
// them. So a large block starts on a huge page boundary, and moves, when it grows, to a place
// that starts on one too: every whole huge page of it can live in huge pages.
//
// Alignment is a speed hint, never a reason to fail. An aligned mapping is made with a huge
// page to spare, and a move onto a mapping made beforehand needs the old block and the new
// one at once; under an address-space limit either may be refused where a plain mapping, or a
// plain move that needs only the growth, is not. Then the block takes the plain way, and it
// needs no more address space than a block of the heap would: whole small pages.
#include "common/large_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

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

// The length of the mapping that holds a large block of `size` bytes.
std::size_t mapped_length(std::size_t size) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

void* checked(void* block) {
  if (block == nullptr || block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void advise_huge_pages(void* block, std::size_t length) {
  // Advice is a hint and may be refused.
  ::madvise(block, length, MADV_HUGEPAGE);
}

// A fresh mapping of `length` bytes that starts on a huge page boundary, mapped with a huge
// page to spare and then trimmed at both ends; null where the system refuses it.
char* map_aligned(std::size_t length) {
  if (length > SIZE_MAX - kHugePage) return nullptr;
  void* spacious = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (spacious == MAP_FAILED) return nullptr;
  auto* mapped = static_cast<char*>(spacious);
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(mapped) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(mapped, head);
  ::munmap(mapped + head + length, kHugePage - head);
  return mapped + head;
}

// A fresh mapping of `length` bytes for a large block: aligned where the system allows it.
char* map_large(std::size_t length) {
  char* mapped = map_aligned(length);
  if (mapped == nullptr)
    mapped = static_cast<char*>(
        checked(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)));
  advise_huge_pages(mapped, length);
  return mapped;
}

// The large block moved to a fresh place of `length` bytes that starts on a huge page
// boundary; null, with the block as it was, where the system refuses it.
void* move_aligned(void* block, std::size_t old_length, std::size_t length) {
  char* target = map_aligned(length);
  if (target == nullptr) return nullptr;
  // The move replaces the target mapping; its untouched pages cost no memory.
  void* moved = ::mremap(block, old_length, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved != MAP_FAILED) return moved;
  ::munmap(target, length);
  return nullptr;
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
  const std::size_t length = mapped_length(size);
  if (!is_large(old_size)) {
    char* large = map_large(length);
    if (block != nullptr) std::memcpy(large, block, old_size < size ? old_size : size);
    std::free(block);
    return large;
  }
  const std::size_t old_length = mapped_length(old_size);
  if (length == old_length) return block;
  // In place where the pages after the block are free, which keeps its alignment; else onto
  // a fresh aligned place; else wherever the system finds room.
  void* resized = ::mremap(block, old_length, length, 0);
  if (resized == MAP_FAILED) resized = move_aligned(block, old_length, length);
  if (resized == nullptr) resized = checked(::mremap(block, old_length, length, MREMAP_MAYMOVE));
  advise_huge_pages(resized, length);
  return resized;
}

void free_block(void* block, std::size_t size) noexcept {
  if (is_large(size)) {
    ::munmap(block, mapped_length(size));
  } else {
    std::free(block);
  }
}

}  // namespace ioswitch
