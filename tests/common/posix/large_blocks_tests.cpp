#include "common/large_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tests/common/posix/block_pages.h"

namespace ioswitch {
namespace {

using testing::expect_filled;
using testing::fill;
using testing::kMiB;
using testing::on_huge_page_boundary;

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

  // A mapping right behind it leaves no room to grow in place: the block moves. Where the
  // system placed the block right under a mapping of its own, that one is behind it already.
  auto* behind = static_cast<char*>(block) + 4 * kMiB;
  void* taken = ::mmap(behind, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  const bool placed = taken != MAP_FAILED;
  ASSERT_TRUE(placed || errno == EEXIST) << std::strerror(errno);
  void* moved = resize_block(block, 3 * kMiB + 5, 9 * kMiB);
  EXPECT_NE(moved, block);
  EXPECT_TRUE(on_huge_page_boundary(moved));
  expect_filled(moved, 3 * kMiB);
  fill(moved, 3 * kMiB, 9 * kMiB);
  if (placed) ::munmap(taken, 4096);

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
