// The test program's own operator new, which counts the bytes asked for and can be made to
// fail: the work a value costs, counted without a clock, and memory that runs out exactly
// where a test says. Included by one file of a test program, which it gives these
// definitions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ioswitch::testing {
// Bytes asked for so far.
inline std::atomic<std::size_t> allocated_bytes{0};
// How many of the next allocations fail with std::bad_alloc.
inline std::atomic<int> failing_allocations{0};
}  // namespace ioswitch::testing

void* operator new(std::size_t size) {
  for (int left = ioswitch::testing::failing_allocations.load(); left > 0;)
    if (ioswitch::testing::failing_allocations.compare_exchange_weak(left, left - 1)) throw std::bad_alloc();
  ioswitch::testing::allocated_bytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// These two pair with the operator new above; the compiler cannot see that its memory comes
// from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
