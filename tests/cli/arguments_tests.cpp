#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

std::string show(const std::vector<Text>& arguments) {
  std::string shown;
  for (const auto& argument : arguments) {
    shown += '[';
    shown += to_utf8(argument);
    shown += ']';
  }
  return shown;
}

void expect_settings(const std::vector<Text>& arguments, const Settings& expected) {
  const Settings got = scan(arguments);
  EXPECT_EQ(got.ip, expected.ip) << show(arguments);
  EXPECT_EQ(got.port, expected.port) << show(arguments);
  EXPECT_EQ(got.output, expected.output) << show(arguments);
  EXPECT_EQ(got.state, expected.state) << show(arguments);
  EXPECT_EQ(got.pwd, expected.pwd) << show(arguments);
}

TEST(Scan, FillsTheFiveSettings) {
  struct Case {
    std::vector<Text> arguments;
    Settings expected;  // ip, port, output, state, pwd
  };
  const Case cases[] = {
      {{}, {}},
      {{u"ip=192.0.2.10", u"output=2", u"state=on"}, {u"192.0.2.10", u"", u"2", u"ON", u""}},
      {{u"IP=MyDevice", u"Output=A3", u"STATE=blink", u"Pwd=SeCrEt", u"PORT=8080"},
       {u"mydevice", u"8080", u"a3", u"BLINK", u"SeCrEt"}},
      // a key is found anywhere in an argument
      {{u"zip=5", u"-state=on"}, {u"5", u"", u"", u"ON", u""}},
      // the value ends at the second "="
      {{u"pwd=a=b", u"a=b;ip=c"}, {u"b;ip", u"", u"", u"", u"a"}},
      {{u"ip==5"}, {}},
      // later arguments win, also with an empty value
      {{u"ip=one", u"ip=two"}, {u"two", u"", u"", u"", u""}},
      {{u"ip=one", u"state=on", u"ip=", u"state="}, {}},
      // one argument holding two keys sets both
      {{u"ip=192.0.2.10 port=80"}, {u"192.0.2.10 port", u"192.0.2.10 port", u"", u"", u""}},
      // arguments without a key, and empty ones, change nothing
      {{u"verbose", u"a=b", u"", u"ip"}, {}},
      // only ASCII letters change case
      {{u"ip=\u00C4X", u"state=\u00E4x", u"pwd=\u00C4x"}, {u"\u00C4x", u"", u"", u"\u00E4X", u"\u00C4x"}},
      // the Kelvin sign is no K, the dotted capital I no i
      {{u"\u0130p=1", u"state=\u212A"}, {u"", u"", u"", u"\u212A", u""}},
  };
  for (const auto& c : cases) expect_settings(c.arguments, c.expected);
}

TEST(Scan, KnowsWhetherAnArgumentGaveThePassword) {
  // An argument with the key, also an empty value or the key inside a longer argument, beats a
  // password file.
  for (const std::vector<Text>& given : {std::vector<Text>{u"pwd="}, {u"PWD=x"}, {u"xpwd=y=z"}, {u"pwd=a", u"pwd="}})
    EXPECT_TRUE(scan(given).pwd_given) << to_utf8(given[0]);
  for (const std::vector<Text>& not_given : {std::vector<Text>{}, {u"pwd"}, {u"pw=d", u"ip=1"}, {u"p=wd="}})
    EXPECT_FALSE(scan(not_given).pwd_given);
}

TEST(RequestUrl, BuildsTheRequestUrlOrAsksForUsage) {
  struct Case {
    Settings settings;
    std::optional<Text> url;
  };
  const Case cases[] = {
      {{u"192.0.2.10", u"", u"2", u"ON", u""}, u"http://192.0.2.10/outputaccess2?PW=&State=ON&"},
      {{u"192.0.2.10", u"8080", u"2", u"TOGGLE", u"SeCrEt"},
       u"http://192.0.2.10:8080/outputaccess2?PW=SeCrEt&State=TOGGLE&"},
      // nothing is checked or escaped here (the request escapes control characters)
      {{u"a b", u"x y", u"?#", u"BLINK", u"p%20&+ \u00FC"},
       u"http://a b:x y/outputaccess?#?PW=p%20&+ \u00FC&State=BLINK&"},
      {{u"", u"80", u"2", u"ON", u""}, std::nullopt},
      {{u"192.0.2.10", u"80", u"", u"ON", u""}, std::nullopt},
      {{u"192.0.2.10", u"80", u"2", u"", u"pw"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Text> url =
        has_required_settings(c.settings) ? std::optional<Text>(request_url(c.settings)) : std::nullopt;
    EXPECT_EQ(url, c.url) << to_utf8(c.url.value_or(u"(usage)"));
  }
}

}  // namespace
}  // namespace ioswitch
