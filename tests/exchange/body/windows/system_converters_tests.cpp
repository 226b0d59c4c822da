// Body decoding with the Windows converters (MultiByteToWideChar).
#include <gtest/gtest.h>

#include "exchange/body/body_decoder.h"
#include "exchange/body/charset_decoding.h"

namespace ioswitch {
namespace {

Text decode_charset(std::string_view bytes, TextView charset) {
  return decode_text(bytes, decoding_of_charset(charset));
}
Text decode_code_page(std::string_view bytes, int code_page) {
  return decode_text(bytes, decoding_of_code_page(code_page));
}

TEST(WindowsBodyDecoding, CodePagesThroughTheSystemsConverter) {
  struct Case {
    const char16_t* charset;
    std::string bytes;
    Text text;
  };
  const Case cases[] = {
      {u"windows-1252", "\x80 \xFC", u"\u20AC \u00FC"},
      {u"IBM437", "\x81\x8E", u"\u00FC\u00C4"},
      {u"IBM850", "\xE1", u"\u00DF"},
      {u"KOI8-R", "\xC1", u"\u0430"},
      {u"ISO-8859-2", "\xB1", u"\u0105"},
      {u"ISO-8859-15", "\xA4", u"\u20AC"},
      {u"Shift_JIS", "\x82\xA0", u"\u3042"},
      {u"GBK", "\xC4\xE3", u"\u4F60"},
      {u"Big5", "\xA4\xA4", u"\u4E2D"},
      {u"UTF-7", "+AOk-", u"\u00E9"},
      // US-ASCII, UTF-16 and UTF-8 have decoders of their own, as on every system
      {u"us-ascii", "a\xE9", u"a\uFFFD"},
      {u"UTF-16BE", std::string("\x00\x41\x20\xAC", 4), u"A\u20AC"},
      {u"UTF-8", "\xC3\xA9", u"\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_charset(c.bytes, c.charset), c.text) << to_utf8(c.charset);
}

TEST(WindowsBodyDecoding, CodePagesWindowsDoesNotHaveDecodeBytePerCharacter) {
  // UTF-32 has no converter on Windows (the Linux build decodes it): each byte is a character.
  const std::string utf32_le("A\x00\x00\x00\xE9\x00\x00\x00", 8);
  const std::string utf32_be("\0\0\0A", 4);
  EXPECT_EQ(decode_charset(utf32_le, u"UTF-32"), Text(u"A\0\0\0\u00E9\0\0\0", 8));
  EXPECT_EQ(decode_charset(utf32_le, u"utf-32le"), Text(u"A\0\0\0\u00E9\0\0\0", 8));
  EXPECT_EQ(decode_charset(utf32_be, u"UTF-32BE"), Text(u"\0\0\0A", 4));
  EXPECT_EQ(decode_code_page("\xE9\xFF", 99999), u"\u00E9\u00FF");
}

}  // namespace
}  // namespace ioswitch
