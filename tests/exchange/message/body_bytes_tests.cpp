#include "exchange/message/body_bytes.h"
#include "tests/exchange/message/body_bytes_comparison.h"

#include <gtest/gtest.h>

#include <string>

namespace ioswitch {
namespace {

TEST(BodyBytes, GrowsInSmallStepsAndAcrossLargeBlocksKeepingEveryByte) {
  // Small steps up to 40 MiB (blocks of 2 MiB and more are mappings of their own), then a
  // reserve far ahead; copies and moves keep the bytes.
  BodyBytes body;
  std::string piece(65521, '\0');
  std::size_t total = 0;
  for (int step = 0; total < (40u << 20); ++step) {
    for (std::size_t i = 0; i < piece.size(); i += 4096) piece[i] = static_cast<char>(step);
    body.append(piece);
    total += piece.size();
    ASSERT_GE(body.capacity(), body.size());
  }
  ASSERT_EQ(body.size(), total);
  for (std::size_t at = 0; at < total; at += 65521) ASSERT_EQ(body.view()[at], static_cast<char>(at / 65521)) << at;
  body.reserve(64u << 20);
  EXPECT_EQ(body.view()[total - 1], piece.back());
  BodyBytes copy = body;
  BodyBytes moved = std::move(body);
  EXPECT_TRUE(copy.view() == moved.view());
  EXPECT_TRUE(body.empty());
  moved = "abc";
  EXPECT_EQ(moved, "abc");
}

}  // namespace
}  // namespace ioswitch
