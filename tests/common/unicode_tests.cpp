#include "common/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace ioswitch {
namespace {

TEST(Unicode, Utf16UnitsInBothByteOrders) {
  struct Case {
    unsigned char bytes[2];
    char16_t little_endian, big_endian;
  };
  const Case cases[] = {
      {{0x41, 0x00}, 0x0041, 0x4100}, {{0xE9, 0x00}, 0x00E9, 0xE900}, {{0x00, 0xD8}, 0xD800, 0x00D8},
      {{0xFF, 0xFE}, 0xFEFF, 0xFFFE}, {{0x80, 0x7F}, 0x7F80, 0x807F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_unit(c.bytes, false), c.little_endian) << std::hex << unsigned{c.little_endian};
    EXPECT_EQ(utf16_unit(c.bytes, true), c.big_endian) << std::hex << unsigned{c.big_endian};
  }
}

TEST(Unicode, Utf16CharactersJoinAndSplitPairsAndReplaceUnpairedSurrogates) {
  struct Case {
    char32_t unit, next;
    char32_t code_point;
    std::size_t units;
  };
  // No surrogate (a low one after it stays apart); the pairs at the edges of both halves; a
  // high surrogate without a low one after it; a low surrogate first.
  const Case cases[] = {
      {0x0041, 0xDC00, 0x0041, 1},   {0xD7FF, 0xDC00, 0xD7FF, 1},   {0xE000, 0xDC00, 0xE000, 1},
      {0xFFFF, 0x0000, 0xFFFF, 1},   {0xD800, 0xDC00, 0x10000, 2},  {0xD800, 0xDFFF, 0x103FF, 2},
      {0xDBFF, 0xDC00, 0x10FC00, 2}, {0xDBFF, 0xDFFF, 0x10FFFF, 2}, {0xD83D, 0xDE00, 0x1F600, 2},
      {0xD800, 0x0000, 0xFFFD, 1},   {0xDBFF, 0xDBFF, 0xFFFD, 1},   {0xD800, 0xE000, 0xFFFD, 1},
      {0xDC00, 0xDC00, 0xFFFD, 1},   {0xDFFF, 0xD800, 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    const Utf16Character character = utf16_character(c.unit, c.next);
    EXPECT_EQ(character.code_point, c.code_point) << std::hex << unsigned{c.unit} << ' ' << unsigned{c.next};
    EXPECT_EQ(character.units, c.units) << std::hex << unsigned{c.unit} << ' ' << unsigned{c.next};
    // A pair's character splits into the same two units.
    if (c.units == 2) {
      EXPECT_EQ(high_surrogate_of(c.code_point), c.unit) << std::hex << unsigned{c.code_point};
      EXPECT_EQ(low_surrogate_of(c.code_point), c.next) << std::hex << unsigned{c.code_point};
    }
  }
}

TEST(Unicode, Utf8FormsOfCodePoints) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},   {0x7F, "\x7F"},           {0x80, "\xC2\x80"},       {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},        {0xFFFD, "\xEF\xBF\xBD"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char out[4];
    EXPECT_EQ(std::string(out, put_utf8(c.code_point, out)), c.bytes) << std::hex << unsigned{c.code_point};
  }
}

TEST(Unicode, Utf8SequencesValidBrokenAndCutShort) {
  // Each lead range with the edges of the range its second byte must fall in, the third and
  // fourth bytes that must continue, and the bytes cut short; a broken sequence takes its
  // longest start that could have gone on to a valid one, or its first byte.
  struct Case {
    std::string bytes;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {std::string(1, '\0'), 1, true},
      {"\x7F\x80", 1, true},
      {"\x80", 1, false},  // a continuation byte where a sequence must begin
      {"\xBF\x80", 1, false},
      {"\xC0\x80", 1, false},  // C0, C1: only overlong forms
      {"\xC1\xBF", 1, false},
      {"\xC2\x80", 2, true},
      {"\xDF\xBF", 2, true},
      {"\xC2\x7F", 1, false},
      {"\xC2\xC0", 1, false},
      {"\xC2", 1, false},
      {"\xE0\xA0\x80", 3, true},
      {"\xE0\x9F\x80", 1, false},  // overlong
      {"\xE0\xBF\xBF", 3, true},
      {"\xE1\x80\x80", 3, true},
      {"\xEC\xBF\xBF", 3, true},
      {"\xED\x80\x80", 3, true},
      {"\xED\x9F\xBF", 3, true},
      {"\xED\xA0\x80", 1, false},  // a surrogate
      {"\xEE\x80\x80", 3, true},
      {"\xEF\xBF\xBF", 3, true},
      {"\xE1\x80", 2, false},  // cut short
      {"\xE1\x80\x41", 2, false},
      {"\xE1\x80\xC0", 2, false},
      {"\xE1\x41\x80", 1, false},
      {"\xF0\x90\x80\x80", 4, true},
      {"\xF0\x8F\xBF\xBF", 1, false},  // overlong
      {"\xF0\xBF\xBF\xBF", 4, true},
      {"\xF1\x80\x80\x80", 4, true},
      {"\xF3\xBF\xBF\xBF", 4, true},
      {"\xF4\x80\x80\x80", 4, true},
      {"\xF4\x8F\xBF\xBF", 4, true},
      {"\xF4\x90\x80\x80", 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 1, false},
      {"\xFF\x80\x80\x80", 1, false},
      {"\xF0\x90\x80", 3, false},
      {"\xF0\x90\x80\x7F", 3, false},
      {"\xF0\x90\x41\x80", 2, false},
      {"\xF0\x90", 2, false},
  };
  for (const Case& c : cases) {
    const Utf8Sequence sequence = utf8_sequence(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(sequence.valid, c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace ioswitch
