#include "exchange/body/utf8_validation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ioswitch {
namespace {

// How long the valid start of `bytes` is, by the table of well-formed byte sequences written
// out range by range: each lead with the range its second byte must fall in.
std::size_t reference_valid_prefix(std::string_view bytes) {
  struct Row {
    unsigned char first_low, first_high, second_low, second_high;
    std::size_t length;
  };
  static constexpr std::array<Row, 9> kRows{{
      {0x00, 0x7F, 0, 0, 1},
      {0xC2, 0xDF, 0x80, 0xBF, 2},
      {0xE0, 0xE0, 0xA0, 0xBF, 3},
      {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3},
      {0xEE, 0xEF, 0x80, 0xBF, 3},
      {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4},
      {0xF4, 0xF4, 0x80, 0x8F, 4},
  }};
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Row* row = nullptr;
    for (const Row& r : kRows)
      if (at(i) >= r.first_low && at(i) <= r.first_high) row = &r;
    if (row == nullptr || i + row->length > bytes.size()) return i;
    for (std::size_t k = 1; k < row->length; ++k) {
      const unsigned char low = k == 1 ? row->second_low : 0x80, high = k == 1 ? row->second_high : 0xBF;
      if (at(i + k) < low || at(i + k) > high) return i;
    }
    i += row->length;
  }
  return i;
}

TEST(Utf8Validation, EverySequenceAtEveryPlaceOfABlock) {
  // Every lead and second byte at the edges of the table's ranges, with a third and a fourth
  // byte that continue or do not, at each place from the start to past the first blocks, among
  // one-, two- and three-byte characters, followed by more text or by the end of the bytes.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const char* const fillers[] = {"a", "\xC3\xA9", "\xE6\x97\xA5"};
  std::size_t checked = 0;
  for (const unsigned char first : edges) {
    for (const unsigned char second : edges) {
      for (const unsigned char third : {0x80, 0xC3}) {
        for (const unsigned char fourth : {0x41, 0xBF}) {
          const std::string sequence{static_cast<char>(first), static_cast<char>(second), static_cast<char>(third),
                                     static_cast<char>(fourth)};
          for (std::size_t place = 0; place < 40; ++place) {
            const std::string filler = fillers[place % 3];
            std::string bytes;
            while (bytes.size() < place) bytes += filler;
            bytes += sequence;
            const std::string followed = bytes + std::string(36, 'z');
            for (const std::string& b : {bytes, followed, bytes.substr(0, bytes.size() - 2)}) {
              ASSERT_EQ(valid_utf8_prefix(b), reference_valid_prefix(b))
                  << std::hex << int(first) << ' ' << int(second) << ' ' << int(third) << ' ' << int(fourth) << std::dec
                  << " at " << place << " of " << b.size();
              ++checked;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 100000u);
}

TEST(Utf8Validation, LongValidTextIsValidToItsEndAndStopsAtItsOnlyFault) {
  std::string text;
  while (text.size() < 5000)
    text +=
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 plain ascii run ";
  EXPECT_EQ(valid_utf8_prefix(text), text.size());
  for (std::size_t fault : {0u, 15u, 16u, 17u, 1000u, 4095u, 4999u}) {
    std::string broken = text;
    broken.insert(fault, 1, '\xFF');
    EXPECT_EQ(valid_utf8_prefix(broken), reference_valid_prefix(broken)) << fault;
  }
}

TEST(Utf8Validation, AsciiPrefixEndsAtTheFirstHighByte) {
  for (std::size_t length = 0; length < 70; ++length) {
    for (const char high : {'\x80', '\xC3', '\xFF'}) {
      std::string bytes(length, 'a');
      EXPECT_EQ(ascii_prefix(bytes), length);
      bytes += high;
      bytes += std::string(20, 'b');
      EXPECT_EQ(ascii_prefix(bytes), length) << length;
    }
  }
}

}  // namespace
}  // namespace ioswitch
