// Blocks whose every page holds a known byte, for the tests of the large blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace ioswitch::testing {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

inline bool on_huge_page_boundary(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % (2 * kMiB) == 0;
}

inline void fill(void* block, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += 4096)
    static_cast<unsigned char*>(block)[at] = static_cast<unsigned char>(at / 4096);
}

inline void expect_filled(const void* block, std::size_t to) {
  for (std::size_t at = 0; at < to; at += 4096) {
    ASSERT_EQ(static_cast<const unsigned char*>(block)[at], static_cast<unsigned char>(at / 4096)) << at;
  }
}

}  // namespace ioswitch::testing
