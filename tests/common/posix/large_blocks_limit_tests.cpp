// A large block under an address-space limit. Run in a build where such a limit bounds the
// program itself (not under qemu-user or the sanitizers' shadow memory).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <new>
#include <string>

#include "common/large_blocks.h"
#include "tests/common/posix/block_pages.h"

namespace ioswitch {
namespace {

using testing::fill;
using testing::kMiB;

// The address space this process holds, in bytes.
std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string field;
  std::size_t kib = 0;
  while (status >> field)
    if (field == "VmSize:" && status >> kib) break;
  return kib * 1024;
}

// Under an address-space limit that leaves room for the grown block and little more, a block
// that cannot grow in place still grows: an aligned place would need a huge page to spare, or
// the old block and the new one at once. Run in a child, whose limit the tests do not share.
TEST(LargeBlocks, GrowWhereTheAddressSpaceLeavesNoRoomToAlign) {
  struct Case {
    std::size_t old_size;
    std::size_t size;
  };
  const Case cases[] = {
      {kMiB, 64 * kMiB},           // from the heap into a mapping of its own
      {32 * kMiB, 64 * kMiB},      // a mapping that doubles
      {48 * kMiB + 1, 96 * kMiB},  // whole small pages, not whole huge pages
  };
  for (const Case& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      void* block = resize_block(nullptr, 0, c.old_size);
      fill(block, 0, c.old_size);
      // A mapping right behind a mapped block leaves no room to grow in place.
      const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      auto* behind = static_cast<char*>(block) + (c.old_size + page - 1) / page * page;
      if (c.old_size >= 2 * kMiB &&
          ::mmap(behind, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) == MAP_FAILED)
        ::_exit(3);
      // Room for the grown block beside what is held, and half a huge page more.
      const std::size_t limit = address_space_in_use() + c.size + kMiB;
      const rlimit address_space{limit, limit};
      if (::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(4);
      try {
        block = resize_block(block, c.old_size, c.size);
      } catch (const std::bad_alloc&) {
        ::_exit(1);
      }
      for (std::size_t at = 0; at < c.old_size; at += 4096)
        if (static_cast<unsigned char*>(block)[at] != static_cast<unsigned char>(at / 4096)) ::_exit(2);
      fill(block, c.old_size, c.size);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.old_size << " to " << c.size;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.old_size << " to " << c.size
                                      << " (1: no memory, 2: bytes lost, 3 and 4: the test's own setup)";
  }
}

}  // namespace
}  // namespace ioswitch
