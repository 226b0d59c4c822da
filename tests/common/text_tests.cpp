/*
 * Checks the text helpers: ASCII case mapping, trimming, and conversions between bytes and UTF-16.
 * Bytes or units that cannot be converted become U+FFFD instead of causing a failure.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

TEST(Text, CaseMappingTouchesAsciiLettersOnly) {
  // The characters @, [ and ` border the letter ranges in ASCII, so a range check that is off by
  // one would change them.
  EXPECT_EQ(ascii_lower(u"IP=ÄÖÜ-Z@[`"), u"ip=ÄÖÜ-z@[`");
  EXPECT_EQ(ascii_upper(u"state=öffnen-z{"), u"STATE=öFFNEN-Z{");
  EXPECT_TRUE(equals_ignoring_ascii_case(u"Close", u"cLOSE"));
  EXPECT_FALSE(equals_ignoring_ascii_case(u"ä", u"Ä"));
}

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(trim(u"\t\r\n 80 \x01"), u"80");
  EXPECT_EQ(trim(u"   "), u"");
  EXPECT_EQ(trim_right(u" a \t"), u" a");
}

TEST(Text, Utf8DecodingReplacesEveryInvalidSequence) {
  struct Case {
    std::string bytes;
    Text text;
  };
  // The number of replacements matters: E2 82 could have begun a valid sequence and gives one,
  // while ED cannot be followed by A0, so each of the three bytes gives its own.
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA4", u"ä"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC3", u"\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82x", u"\uFFFDx"},                // truncated sequence keeps the next byte
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(from_utf8(c.bytes), c.text) << c.bytes;
}

TEST(Text, Utf8EncodingRoundTripsAndReplacesLoneSurrogates) {
  EXPECT_EQ(to_utf8(u"ä\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(to_utf8(Text(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Text, ByteConversions) {
  EXPECT_EQ(from_ascii("a\x80"), u"a\uFFFD");
  EXPECT_EQ(from_latin1("a\xE9"), u"a\u00E9");
  EXPECT_EQ(decimal(-10061), u"-10061");
}

}  // namespace
}  // namespace ioswitch
