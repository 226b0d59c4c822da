#include "exchange/body/utf8_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "tests/exchange/body/utf8_reference.h"

namespace ioswitch {
namespace {

using Form = TextDecoding::Form;

const unsigned char* bytes_of(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Every implementation but the generic one reads blocks; the generic implementation reads nothing.
bool reads_blocks(const Utf8Conversions& implementation) {
  return std::string_view(implementation.name) != kGenericConversions.name;
}

TEST(Utf8Conversions, EveryImplementationEndsWithTheGenericOne) {
  ASSERT_FALSE(conversions_for_this_processor().empty());
  EXPECT_STREQ(conversions_for_this_processor().back().name, kGenericConversions.name);
  for (const Utf8Conversions& implementation :
       conversions_for_this_processor().first(conversions_for_this_processor().size() - 1))
    EXPECT_TRUE(reads_blocks(implementation)) << implementation.name;
}

TEST(Utf8Conversions, ReadsWholeBlocksAndLeavesTheLastFewAndSurrogatesToTheCaller) {
  const std::string bytes(45, '\xE9');
  std::u16string units(40, u'\u00E9');
  units[20] = u'\xD800';  // in the third block of eight
  const std::string unit_bytes = utf16_bytes(units, false);
  for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
    // Blocks while sixteen bytes remain, and its output is the UTF-8 of exactly what it read.
    std::string out(2 * bytes.size(), '\0');
    char* end = out.data();
    const std::size_t read = implementation.latin1(bytes_of(bytes), bytes.size(), end);
    EXPECT_EQ(read, reads_blocks(implementation) ? 32u : 0u) << implementation.name;
    EXPECT_EQ(std::string(out.data(), end), reference_utf8(bytes.substr(0, read), Form::BytePerCharacter));

    // Blocks of eight while sixteen units remain, up to the block with the surrogate.
    out.assign(3 * units.size(), '\0');
    end = out.data();
    const std::size_t units_read = implementation.utf16(bytes_of(unit_bytes), units.size(), false, end);
    EXPECT_EQ(units_read, reads_blocks(implementation) ? 16u : 0u) << implementation.name;
    EXPECT_EQ(std::string(out.data(), end), reference_utf8(unit_bytes.substr(0, 2 * units_read), Form::Utf16Le));
  }
}

// Long outputs compared where they first differ, so that a failure shows the block at fault.
testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(a - actual.begin());
  const std::size_t from = at < 16 ? 0 : at - 16;
  return testing::AssertionFailure() << "first difference at byte " << at << " of " << actual.size() << " and "
                                     << expected.size() << ": " << testing::PrintToString(actual.substr(from, 32))
                                     << " instead of " << testing::PrintToString(expected.substr(from, 32));
}

// Sixteen bytes for each row of the pair table: high bytes (0x80 and above) where the row's
// bits are set in the first eight, and where they are clear in the last eight, so that each
// row is chosen for both halves of a block; the values run through every byte.
std::string latin1_blocks() {
  std::string bytes;
  for (unsigned row = 0; row < 256; ++row) {
    for (unsigned i = 0; i < 16; ++i) {
      const bool high = (((i < 8 ? row : ~row) >> (i % 8)) & 1) != 0;
      const unsigned value = (row * 16 + i) * 37 % 128;
      bytes.push_back(static_cast<char>(high ? 0x80 | value : value));
    }
  }
  return bytes;
}

// Eight units for each implementation to give eight lanes one, two or three bytes (3^8 blocks): the
// blocks with a three-byte unit choose a row of the triple table for each half, every one of
// its 81 rows that can be chosen among them for both halves; those with two-byte units and no
// three-byte one choose every row of the pair table but the first (all ASCII, copied as it
// is), which the byte-per-character blocks choose.
std::u16string utf16_blocks() {
  const std::u16string by_length[] = {
      {0x0000, 0x0041, 0x007F},
      {0x0080, 0x03A9, 0x07FF},
      {0x0800, 0x65E5, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF},
  };
  std::u16string units;
  for (unsigned block = 0; block < 6561; ++block) {
    unsigned lengths = block;
    for (unsigned lane = 0; lane < 8; ++lane, lengths /= 3) {
      const std::u16string& values = by_length[lengths % 3];
      units.push_back(values[(block + lane) % values.size()]);
    }
  }
  return units;
}

TEST(Utf8Conversions, EveryRowOfThePickTablesGivesTheBytesOfItsCharacters) {
  // The blocks are followed by fewer than sixteen bytes or units, which every implementation leaves to
  // the caller: a implementation that reads blocks reads every block, so that every row is chosen.
  const std::string bytes = latin1_blocks() + std::string(15, 'z');
  const std::size_t latin1_read = bytes.size() - 15;
  const std::u16string units = utf16_blocks() + std::u16string(15, u'z');
  const std::size_t units_read = units.size() - 15;
  for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
    std::string out(2 * bytes.size(), '\0');
    char* end = out.data();
    const std::size_t read = implementation.latin1(bytes_of(bytes), bytes.size(), end);
    ASSERT_EQ(read, reads_blocks(implementation) ? latin1_read : 0u) << implementation.name;
    EXPECT_TRUE(
        same_bytes({out.data(), end}, reference_utf8(std::string_view(bytes).substr(0, read), Form::BytePerCharacter)))
        << implementation.name;
    for (const bool big_endian : {false, true}) {
      const std::string unit_bytes = utf16_bytes(units, big_endian);
      out.assign(3 * units.size(), '\0');
      end = out.data();
      const std::size_t read_units = implementation.utf16(bytes_of(unit_bytes), units.size(), big_endian, end);
      ASSERT_EQ(read_units, reads_blocks(implementation) ? units_read : 0u) << implementation.name << ' ' << big_endian;
      EXPECT_TRUE(same_bytes({out.data(), end}, reference_utf8(std::string_view(unit_bytes).substr(0, 2 * read_units),
                                                               big_endian ? Form::Utf16Be : Form::Utf16Le)))
          << implementation.name << ' ' << big_endian;
    }
  }
}

}  // namespace
}  // namespace ioswitch
