#include "cli/posix/locale_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ioswitch {
namespace {

TEST(DecodeArguments, SkipsTheProgramNameAndDecodesTheLocaleCharset) {
  const char* argv[] = {"ioswitch", "ip=1",
                        ("pwd=gr\xC3\xBC\xC3\x9F"
                         "e"),
                        "pwd=\xFF\xC3", ""};
  EXPECT_EQ(decode_arguments(5, argv, "UTF-8"),
            (std::vector<Text>{u"ip=1", u"pwd=gr\u00FC\u00DFe", u"pwd=\uFFFD\uFFFD", u""}));

  const char* latin1[] = {"ioswitch",
                          "pwd=gr\xFC\xDF"
                          "e"};
  EXPECT_EQ(decode_arguments(2, latin1, "ISO-8859-1"), std::vector<Text>{u"pwd=gr\u00FC\u00DFe"});

  // Shift_JIS: a valid two-byte character, a lead byte with a bad trail, a cut-off lead byte.
  const char* sjis[] = {"ioswitch", "pwd=\x93\xFAx\x81\x20y\x81"};
  EXPECT_EQ(decode_arguments(2, sjis, "SHIFT_JIS"), std::vector<Text>{u"pwd=\u65E5x\uFFFD y\uFFFD"});
}

TEST(LocaleName, SettlesOnUtf8OnlyWhereTheNameSaysSo) {
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "C.utf8", "de_DE.UTF-8", "de_DE.utf8@euro"})
    EXPECT_TRUE(locale_name_is_utf8(name)) << name;
  // These need the locale itself: their character set is not in the name, or is another one.
  for (const char* name : {"de_DE", "de_DE@euro", "de_DE.ISO-8859-1", "en_US.UTF-16", "C.UTF-8x"})
    EXPECT_FALSE(locale_name_is_utf8(name)) << name;
}

// What a locale that cannot be loaded is taken to be in: its name read as the C library reads
// it, so that every spelling the C library finds the locale by gives the same set.
TEST(LocaleName, GivesTheCharacterSetAfterItsDot) {
  struct Case {
    const char* name;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"de_DE.ISO-8859-1", "ISO-8859-1"},
      {"de_DE.iso88591", "iso88591"},
      {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {"ru_RU.KOI8-R", "KOI8-R"},
      {"de_DE.88591", "ISO88591"},  // digits alone name an ISO set
      {"de_DE.8859-1", "ISO8859-1"},
      {"de_DE.UTF-8", "UTF-8"},
      {"de_DE.utf8", "UTF-8"},
      {"de_DE.Utf_8@euro", "UTF-8"},
      {"C.UTF-8", "UTF-8"},
      {"en_US.UTF-16", "UTF-16"},
      {"de_DE", std::nullopt},
      {"de_DE@euro", std::nullopt},
      {"de_DE.", std::nullopt},
      {"de_DE.-_@euro", std::nullopt},
      {"C", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(locale_name_charset(c.name), c.charset) << c.name;
  // Each set given so is one the system's converter knows without the locale.
  for (const char* name : {"iso88591", "ISO88591", "ISO8859-1"})
    EXPECT_EQ(decode_bytes("\xFC", name), u"\u00FC") << name;
}

}  // namespace
}  // namespace ioswitch
