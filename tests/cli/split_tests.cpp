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

TEST(Split, EachCallReturnsAListOfItsOwn) {
  // The caller owns the list: changing it, or the text it came from, changes no other list.
  Text text = u"pwd=a=b";
  std::vector<Text> first = split(u"=", text);
  first[1] = u"changed";
  first.emplace_back(u"added");
  text.assign(u"xxxxxxx");
  const std::vector<Text> second = split(u"=", u"pwd=a=b");
  EXPECT_EQ(second, (std::vector<Text>{u"pwd", u"a", u"b"}));
  EXPECT_EQ(first, (std::vector<Text>{u"pwd", u"changed", u"b", u"added"}));
}

}  // namespace
}  // namespace ioswitch
