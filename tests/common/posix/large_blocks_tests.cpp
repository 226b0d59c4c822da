#include "common/large_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace ioswitch {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool on_huge_page_boundary(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % (2 * kMiB) == 0; }

void fill(void* block, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += 4096)
    static_cast<unsigned char*>(block)[at] = static_cast<unsigned char>(at / 4096);
}

void expect_filled(const void* block, std::size_t to) {
  for (std::size_t at = 0; at < to; at += 4096) {
    ASSERT_EQ(static_cast<const unsigned char*>(block)[at], static_cast<unsigned char>(at / 4096)) << at;
  }
}

// Huge pages back only ranges that start on a 2 MiB boundary, so a block that would not
// start on one would spend its first and last megabytes in small pages, tens of thousands
// of page faults in a long body.
TEST(LargeBlocks, StartOnHugePageBoundaryWhenMadeGrownInPlaceOrMovedAndKeepTheirBytes) {
  // From the heap into a mapping of its own.
  void* block = resize_block(nullptr, 0, kMiB);
  fill(block, 0, kMiB);
  block = resize_block(block, kMiB, 3 * kMiB + 5);
  EXPECT_TRUE(on_huge_page_boundary(block));
  expect_filled(block, kMiB);
  fill(block, kMiB, 3 * kMiB);

  // A mapping right behind it leaves no room to grow in place: the block moves.
  auto* behind = static_cast<char*>(block) + 4 * kMiB;
  void* taken = ::mmap(behind, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_NE(taken, MAP_FAILED);
  void* moved = resize_block(block, 3 * kMiB + 5, 9 * kMiB);
  EXPECT_NE(moved, block);
  EXPECT_TRUE(on_huge_page_boundary(moved));
  expect_filled(moved, 3 * kMiB);
  fill(moved, 3 * kMiB, 9 * kMiB);
  ::munmap(taken, 4096);

  // Shrunk, still large, then back into the heap.
  block = resize_block(moved, 9 * kMiB, 5 * kMiB);
  EXPECT_TRUE(on_huge_page_boundary(block));
  expect_filled(block, 5 * kMiB);
  block = resize_block(block, 5 * kMiB, kMiB);
  expect_filled(block, kMiB);
  free_block(block, kMiB);
}

}  // namespace
}  // namespace ioswitch
