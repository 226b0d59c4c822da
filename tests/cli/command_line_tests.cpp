#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

struct CommandLineCase {
  const char16_t* command_line;
  std::vector<Text> arguments;
};

TEST(CommandLine, CutsBySeparatorsAndQuotedStretchesWithoutEscapes) {
  const CommandLineCase cases[] = {
      {u"", {}},
      {u"ioswitch.exe", {}},
      {u"ioswitch ip=192.0.2.10 output=2 state=on", {u"ip=192.0.2.10", u"output=2", u"state=on"}},
      // every character from 1 to 32 separates, runs of them count once
      {u"x\ta\x01"
       u"b\x1F"
       u"c\r\nd  \x0B"
       u"e",
       {u"a", u"b", u"c", u"d", u"e"}},
      // above 32 and above 127 everything belongs to an argument
      {u"x !\u00A0\u00FC\u3000 \x7F", {u"!\u00A0\u00FC\u3000", u"\x7F"}},
      // a quoted stretch keeps its separators; the quotes are dropped
      {u"\"C:\\Program Files\\ioswitch.exe\" \"ip=192.0.2.10 port=80\" output=1",
       {u"ip=192.0.2.10 port=80", u"output=1"}},
      {u"x pwd=\"a b\"c \"d\"e\"f g\"", {u"pwd=a bc", u"def g"}},
      // no escape character: a backslash is an ordinary character and never keeps a quote
      {u"x pwd=a\\\"b c\\\"", {u"pwd=a\\b c\\"}},
      {u"x a\\\\\"b c\"", {u"a\\\\b c"}},
      // pairs of quotes before an argument yield nothing, inside one they add nothing
      {u"x \"\" a \"\"\"\" b\"\"c", {u"a", u"bc"}},
      {u"x \"\"", {}},
      // an unclosed stretch runs to the end; a lone quote at the end is no argument
      {u"x \"a b", {u"a b"}},
      {u"x a \"", {u"a"}},
      {u"x \" \"", {u" "}},
      // the program's name is the first argument, quoted or not, whatever it holds
      {u"  \"\"  \"my prog\"x y", {u"y"}},
      {u"ip=1 ip=2", {u"ip=2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_line_arguments(c.command_line), c.arguments) << to_utf8(c.command_line);
  }
}

}  // namespace
}  // namespace ioswitch
