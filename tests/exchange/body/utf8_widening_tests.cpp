#include "exchange/body/utf8_widening.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "exchange/body/utf8_output.h"

namespace ioswitch {
namespace {

// Lengths around the block sizes (sixteen bytes, eight and sixteen units), and long ones.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> all;
  for (std::size_t n = 0; n <= 70; ++n) all.push_back(n);
  for (const std::size_t n : {127, 128, 129, 1000, 4099}) all.push_back(n);
  return all;
}

// Runs of one kind of byte, so that blocks of ASCII only, of high bytes only and of both
// come up, with the edges 0x7F and 0x80 among them.
std::string mixed_bytes(std::mt19937& random, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    const unsigned kind = random() % 3;
    for (std::size_t run = 1 + random() % 24; run > 0 && bytes.size() < size; --run) {
      const unsigned any = random() % 256;
      const unsigned byte = kind == 0 ? any % 0x80 : kind == 1 ? 0x80 | any : any;
      bytes.push_back(static_cast<char>(random() % 16 == 0 ? (kind == 0 ? 0x7F : 0x80) : byte));
    }
  }
  return bytes;
}

TEST(Utf8Widening, BytePerCharacterGivesWhatTheTextGivesAtEveryLengthAndOffset) {
  std::mt19937 random(7);
  const std::string source = mixed_bytes(random, 8192);
  for (const std::size_t length : lengths()) {
    for (std::size_t offset = 0; offset < 17; ++offset) {
      const std::string_view bytes = std::string_view(source).substr(offset * 97, length);
      // After a byte already there, which must stay.
      std::string out = "x";
      append_latin1_as_utf8(bytes, out);
      ASSERT_EQ(out.substr(0, 1), "x");
      ASSERT_EQ(out.substr(1), to_utf8(from_latin1(bytes))) << length << ' ' << offset;
    }
  }
}

// A unit of one of the kinds whose UTF-8 lengths differ, edges included.
char16_t unit_of_kind(std::mt19937& random, unsigned kind) {
  static const char16_t edges[] = {0x00,   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF, 0xE000,
                                   0xFFFF, 0xFFFD, 0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  const unsigned any = random();
  switch (kind) {
    case 0: return static_cast<char16_t>(any % 0x80);
    case 1: return static_cast<char16_t>(0x80 + any % (0x800 - 0x80));
    case 2: return static_cast<char16_t>(0x800 + any % (0xD800 - 0x800));
    case 3: return static_cast<char16_t>(0xD800 + any % 0x800);  // halves of pairs, paired or not
    default: return edges[any % std::size(edges)];
  }
}

// Runs of one kind (ASCII, below U+0800, the rest of the BMP, surrogates, edges), or of two
// kinds mixed, so that blocks of every combination come up.
std::u16string mixed_units(std::mt19937& random, std::size_t size) {
  std::u16string units;
  while (units.size() < size) {
    const unsigned first = random() % 5, second = random() % 5;
    for (std::size_t run = 1 + random() % 20; run > 0 && units.size() < size; --run) {
      units.push_back(unit_of_kind(random, random() % 3 == 0 ? second : first));
    }
  }
  return units;
}

TEST(Utf8Widening, Utf16GivesWhatTheTextGivesInBothByteOrdersAtEveryLengthAndOffset) {
  std::mt19937 random(11);
  for (int round = 0; round < 4; ++round) {
    const std::u16string source = mixed_units(random, 8192);
    for (const bool big_endian : {false, true}) {
      std::string bytes;
      for (const char16_t unit : source) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
      }
      for (const std::size_t length : lengths()) {
        for (std::size_t offset = 0; offset < 9; ++offset) {
          const std::size_t start = offset * 193;
          // An odd last byte is dropped.
          const std::string_view piece = std::string_view(bytes).substr(2 * start, 2 * length + (offset % 2));
          std::string out = "x";
          append_utf16_as_utf8(piece, big_endian, out);
          ASSERT_EQ(out.substr(0, 1), "x");
          ASSERT_EQ(out.substr(1), to_utf8(source.substr(start, length)))
              << round << ' ' << big_endian << ' ' << length << ' ' << offset;
        }
      }
    }
  }
}

TEST(Utf8Widening, ReadsWholeBlocksAndLeavesTheLastFewAndSurrogatesToTheCaller) {
  // Whatever the processor offers, it reads whole blocks or nothing, and its output is the
  // UTF-8 of exactly what it read.
  const std::string bytes(45, '\xE9');
  std::string out(2 * bytes.size(), '\0');
  char* end = out.data();
  const std::size_t read = widen_latin1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), end);
  EXPECT_TRUE(read == 0 || read == 32) << read;  // none, or blocks while sixteen remain
  EXPECT_EQ(std::string(out.data(), end), to_utf8(from_latin1(bytes.substr(0, read))));

  std::u16string units(40, u'\u00E9');
  units[20] = u'\xD800';  // in the third block of eight
  std::string unit_bytes;
  for (const char16_t unit : units)
    unit_bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  out.assign(3 * units.size(), '\0');
  end = out.data();
  const std::size_t units_read =
      widen_utf16(reinterpret_cast<const unsigned char*>(unit_bytes.data()), units.size(), false, end);
  EXPECT_TRUE(units_read == 0 || units_read == 16) << units_read;
  EXPECT_EQ(std::string(out.data(), end), to_utf8(units.substr(0, units_read)));
}

}  // namespace
}  // namespace ioswitch
