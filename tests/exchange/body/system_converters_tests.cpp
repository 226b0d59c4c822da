// The system's converters: every code page that a charset name leads to decodes, by a decoder
// of our own or by a converter of the system, except for the gaps listed here. In the stateful
// charsets an invalid sequence becomes U+FFFD, and the text after it survives (random bodies
// against iconv itself: iconv_recovery_tests.cpp).
#include "exchange/body/system_converters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exchange/body/body_decoder.h"
#include "exchange/body/charset_decoding.h"
#include "exchange/body/charsets.h"

namespace ioswitch {
namespace {

// The code pages of the charset name table (its first column).
std::set<int> named_code_pages() {
  std::ifstream table(IOSWITCH_CHARSET_TABLE);
  std::set<int> code_pages;
  for (std::string row; std::getline(table, row);)
    if (!row.empty() && row[0] != '#') code_pages.insert(std::stoi(row));
  return code_pages;
}

// The bytes decoded whole by the system's converter for the code page; nullopt without one.
std::optional<Text> decode_with_system_converter(std::string_view bytes, int code_page) {
  SystemDecoder decoder(code_page);
  if (!decoder.usable()) return std::nullopt;
  Text text;
  decoder.decode_some(bytes, text, SIZE_MAX);
  return text;
}

// Code pages that need no converter of the system.
constexpr int kOwnDecoders[] = {kUsAscii, kLatin1, kUtf8, kUtf16Le, kUtf16Be};

// Code pages this system has no converter for; their names decode byte per character.
// The C library's iconv knows neither HZ (HZ-GB-2312) nor IBM00924.
const std::set<int> kAcceptedGaps = {52936, 20924};

TEST(SystemConverters, EveryNamedCodePageHasAConverterButTheAcceptedGaps) {
  const std::set<int> code_pages = named_code_pages();
  ASSERT_GT(code_pages.size(), 80u) << "the table " << IOSWITCH_CHARSET_TABLE << " was not read";
  for (const int code_page : code_pages) {
    if (std::ranges::find(kOwnDecoders, code_page) != std::end(kOwnDecoders)) continue;
    // Four ASCII bytes: whole units for every converter, 32-bit ones included.
    const bool converts = decode_with_system_converter("Az09", code_page).has_value();
    EXPECT_EQ(converts, !kAcceptedGaps.contains(code_page)) << "code page " << code_page;
  }
  // A code page that no name leads to has no converter, and reads byte per character.
  EXPECT_FALSE(decode_with_system_converter("\xE9", 99999));
  EXPECT_EQ(decoding_of_code_page(99999), TextDecoding{});
  EXPECT_EQ(decode_text("\xE9", decoding_of_code_page(99999)), u"\u00E9");
}

TEST(SystemConverters, ANonAsciiSampleOfEachFamilyDecodes) {
  struct Sample {
    int code_page;
    std::string bytes;
    Text text;
  };
  const Sample samples[] = {
      {28592, "\xA1", u"\u0104"},                                  // ISO 8859
      {38598, "\xE0", u"\u05D0"},                                  // ISO 8859-8 in logical order
      {1251, "\xC0", u"\u0410"},                                   // Windows
      {874, "\xA1", u"\u0E01"},                                    // Windows, Thai
      {10000, "\x8A", u"\u00E4"},                                  // Macintosh
      {437, "\x82", u"\u00E9"},                                    // DOS
      {866, "\x80", u"\u0410"},                                    // DOS, Cyrillic
      {20866, "\xC1", u"\u0430"},                                  // KOI8-R
      {21866, "\xA4", u"\u0454"},                                  // KOI8-U
      {37, "\x51", u"\u00E9"},                                     // EBCDIC
      {1140, "\x9F", u"\u20AC"},                                   // EBCDIC with the euro
      {932, "\x82\xA0", u"\u3042"},                                // Shift_JIS
      {51932, "\xA4\xA2", u"\u3042"},                              // EUC-JP
      {50220, "\x1B$B$\"\x1B(B", u"\u3042"},                       // ISO-2022-JP
      {949, "\xB0\xA1", u"\uAC00"},                                // Korean
      {51949, "\xB0\xA1", u"\uAC00"},                              // EUC-KR
      {50225, "\x1B$)C\x0E\x30\x21\x0F", u"\uAC00"},               // ISO-2022-KR
      {936, "\xC4\xE3", u"\u4F60"},                                // GBK
      {54936, "\x95\x32\x82\x36", u"\U00020000"},                  // GB18030, outside the BMP
      {950, "\xA4\x40", u"\u4E00"},                                // Big5
      {65000, "+AOk-", u"\u00E9"},                                 // UTF-7
      {12000, std::string("\x00\xF6\x01\x00", 4), u"\U0001F600"},  // UTF-32LE
      {12001, std::string("\x00\x01\xF6\x00", 4), u"\U0001F600"},  // UTF-32BE
  };
  for (const Sample& s : samples) EXPECT_EQ(decode_with_system_converter(s.bytes, s.code_page), s.text) << s.code_page;
}

TEST(StatefulCharsets, TextAfterAnInvalidSequenceSurvives) {
  struct Case {
    int code_page;
    std::string bytes;
    Text text;
  };
  const Case cases[] = {
      // A shifted run that ends in half a surrogate pair: the run ends at its terminator.
      {65000, "A+2D0-hello world", u"A\uFFFDhello world"},
      // A lone low surrogate inside a run: the run goes on after it.
      {65000, "+3D0AYQBh-x", u"\uFFFDaax"},
      {65000,
       "a\x80"
       "b+AGE-",
       u"a\uFFFDba"},
      // ISO-2022-JP: the double-byte run goes on after an unassigned pair (each of its bytes is
      // rejected in turn).
      {50220, "\x1b$B0!~~0\"\x1b(Bok", u"\u4E9C\uFFFD\uFFFD\u5516ok"},
      // ISO-2022-KR: the same within a shifted run.
      {50225,
       "\x1b$)C\x0e"
       "0!~~0!\x0fok",
       u"\uAC00\uFFFD\uFFFD\uAC00ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_text(c.bytes, decoding_of_code_page(c.code_page)), c.text) << c.code_page << " " << c.bytes;
}

}  // namespace
}  // namespace ioswitch
