#include "exchange/body/utf8_validation.h"

#include <gtest/gtest.h>

#include <string>

#include "common/unicode.h"

namespace ioswitch {
namespace {

// How long the valid start of `bytes` is, sequence by sequence by the one rule of UTF-8
// (common/unicode.h, whose own test holds its cases): the scalar reference of the blocks.
std::size_t reference_valid_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Sequence sequence = utf8_sequence(p + at, bytes.size() - at);
    if (!sequence.valid) break;
    at += sequence.length;
  }
  return at;
}

// Every implementation this processor can run, each against the scalar reference.
TEST(Utf8Validation, EverySequenceAtEveryPlaceOfABlock) {
  // Every lead and second byte at the edges of their ranges in UTF-8, with a third and a fourth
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
              const std::size_t expected = reference_valid_prefix(b);
              for (const Utf8Validation& implementation : validations_for_this_processor()) {
                ASSERT_EQ(valid_utf8_prefix(b, implementation), expected)
                    << implementation.name << ' ' << std::hex << int(first) << ' ' << int(second) << ' ' << int(third)
                    << ' ' << int(fourth) << std::dec << " at " << place << " of " << b.size();
                ++checked;
              }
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
  for (const Utf8Validation& implementation : validations_for_this_processor()) {
    EXPECT_EQ(valid_utf8_prefix(text, implementation), text.size()) << implementation.name;
    for (std::size_t fault : {0u, 15u, 16u, 17u, 1000u, 4095u, 4999u}) {
      std::string broken = text;
      broken.insert(fault, 1, '\xFF');
      EXPECT_EQ(valid_utf8_prefix(broken, implementation), reference_valid_prefix(broken))
          << implementation.name << ' ' << fault;
    }
  }
}

TEST(Utf8Validation, EveryPairOfBytesInAndAcrossTheBlocks) {
  // The blocks look bytes up by their halves: every pair of bytes, with a third and a fourth
  // that continue or do not, where a block begins, inside one and across the end of one.
  const unsigned char laters[] = {0x41, 0x80, 0xBF, 0xC3};
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      for (const unsigned char third : laters) {
        for (const unsigned char fourth : laters) {
          for (const std::size_t place : {16u, 23u, 30u, 31u}) {
            std::string bytes(place, 'a');
            bytes += {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third),
                      static_cast<char>(fourth)};
            bytes.resize(64, 'z');
            const std::size_t expected = reference_valid_prefix(bytes);
            for (const Utf8Validation& implementation : validations_for_this_processor())
              ASSERT_EQ(valid_utf8_prefix(bytes, implementation), expected)
                  << implementation.name << ' ' << std::hex << first << ' ' << second << ' ' << int(third) << ' '
                  << int(fourth) << std::dec << " at " << place;
          }
        }
      }
    }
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
