#include "cli/split.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

struct SplitCase {
  const char16_t* separator;
  const char16_t* text;
  std::vector<Text> fields;
};

TEST(Split, CutsAtEveryOccurrenceKeepingEmptyFields) {
  const SplitCase cases[] = {
      {u"=", u"", {u""}},
      {u"=", u"verbose", {u"verbose"}},
      {u"", u"ip=1", {u"ip=1"}},
      {u"=", u"ip=192.0.2.10", {u"ip", u"192.0.2.10"}},
      {u"=", u"=a=", {u"", u"a", u""}},
      {u"=", u"ip==5", {u"ip", u"", u"5"}},
      {u"=", u"===", {u"", u"", u"", u""}},
      {u"=", u"a=b;ip=c", {u"a", u"b;ip", u"c"}},
      {u"==", u"a===b", {u"a", u"=b"}},
      {u"==", u"====", {u"", u"", u""}},
      {u"X", u"axbXc", {u"axb", u"c"}},
      {u"\u00FC", u"gr\u00FC\u00DFe", {u"gr", u"\u00DFe"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.separator, c.text), c.fields)
        << "separator \"" << to_utf8(c.separator) << "\" on \"" << to_utf8(c.text) << "\"";
  }
}

TEST(Split, CutsTheWholeTextWhateverItsCharacters) {
  // A NUL is a character like any other, in the text and in the separator: an argument is
  // cut where it is, not where a C string would end.
  using namespace std::string_view_literals;
  EXPECT_EQ(split(u"="sv, u"a\0=\0b"sv), (std::vector<Text>{Text(u"a\0"sv), Text(u"\0b"sv)}));
  EXPECT_EQ(split(u"\0"sv, u"x\0y\0"sv), (std::vector<Text>{u"x", u"y", u""}));
  // A separator longer than the text is not found.
  EXPECT_EQ(split(u"===", u"=="), std::vector<Text>{u"=="});
  // Every piece of a long text, in order.
  Text text;
  std::vector<Text> pieces;
  for (int i = 0; i < 5000; ++i) {
    pieces.push_back(u"p" + decimal(i));
    if (i > 0) text += u'=';
    text += pieces.back();
  }
  EXPECT_EQ(split(u"=", text), pieces);
}

}  // namespace
}  // namespace ioswitch
