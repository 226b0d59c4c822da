#include "exchange/body/utf8_output.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/exchange/body/utf8_reference.h"

namespace ioswitch {
namespace {

using Form = TextDecoding::Form;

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

TEST(Utf8Output, BytePerCharacterByEveryWayAtEveryLengthAndOffset) {
  std::mt19937 random(7);
  const std::string source = mixed_bytes(random, 8192);
  for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
    for (const std::size_t length : lengths()) {
      for (std::size_t offset = 0; offset < 17; ++offset) {
        const std::string_view bytes = std::string_view(source).substr(offset * 97, length);
        // After a byte already there, which must stay.
        std::string out = "x";
        append_latin1_as_utf8(bytes, implementation, out);
        ASSERT_EQ(out.substr(0, 1), "x");
        ASSERT_EQ(out.substr(1), reference_utf8(bytes, Form::BytePerCharacter))
            << implementation.name << ' ' << length << ' ' << offset;
      }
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

TEST(Utf8Output, Utf16ByEveryWayInBothByteOrdersAtEveryLengthAndOffset) {
  std::mt19937 random(11);
  for (int round = 0; round < 4; ++round) {
    const std::u16string source = mixed_units(random, 8192);
    for (const bool big_endian : {false, true}) {
      const std::string bytes = utf16_bytes(source, big_endian);
      const Form form = big_endian ? Form::Utf16Be : Form::Utf16Le;
      for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
        for (const std::size_t length : lengths()) {
          for (std::size_t offset = 0; offset < 9; ++offset) {
            // An odd last byte is dropped.
            const std::string_view piece = std::string_view(bytes).substr(2 * offset * 193, 2 * length + (offset % 2));
            std::string out = "x";
            append_utf16_as_utf8(piece, big_endian, implementation, out);
            ASSERT_EQ(out.substr(0, 1), "x");
            ASSERT_EQ(out.substr(1), reference_utf8(piece, form))
                << implementation.name << ' ' << round << ' ' << big_endian << ' ' << length << ' ' << offset;
          }
        }
      }
    }
  }
}

TEST(Utf8Output, EveryByteAndEveryPairOfBytes) {
  // Every byte, every two bytes, and every lead with every second byte before a valid
  // continuation pair; as units, every unit before a low and a high surrogate.
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    std::string out;
    for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
      out.clear();
      append_latin1_as_utf8(one, implementation, out);
      EXPECT_EQ(out, reference_utf8(one, Form::BytePerCharacter)) << implementation.name << ' ' << a;
    }
    out.clear();
    append_ascii_as_utf8(one, out);
    EXPECT_EQ(out, reference_utf8(one, Form::Ascii)) << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b), '\x80', '\xBF'};
      out.clear();
      append_utf8_checked(two, out);
      ASSERT_EQ(out, reference_utf8(two, Form::Utf8)) << a << ' ' << b;
      const std::string units{static_cast<char>(a), static_cast<char>(b), '\x00', '\xDC', '\xDC', '\x00'};
      for (const Utf8Conversions& implementation : conversions_for_this_processor()) {
        for (const bool big_endian : {false, true}) {
          out.clear();
          append_utf16_as_utf8(units, big_endian, implementation, out);
          ASSERT_EQ(out, reference_utf8(units, big_endian ? Form::Utf16Be : Form::Utf16Le))
              << implementation.name << ' ' << a << ' ' << b << ' ' << big_endian;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ioswitch
