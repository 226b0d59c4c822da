/*
 * Checks how the text of an environment variable becomes a time limit, without starting the
 * program. Two table tests hand single values to parse_time_limit and compare both halves of its
 * result, the limit and the optional complaint. The last test runs read_time_limits with a lookup
 * backed by a map and a fake console device, to see which bytes reach the error device. The
 * expected complaints end in the same shared tail that the end-to-end tests use.
 */
#include "cli/time_limits.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleDevice;

// The line without its line end.
Text complaint(TextView variable, TextView shown) {
  const std::string& tail = testing::kIgnoredLimitTail;
  // Only the opening quote is written here; what follows the shown value comes from the tail,
  // whose last two characters are the line end.
  return Text(variable) + u"=\"" + Text(shown) + from_ascii(std::string_view(tail).substr(0, tail.size() - 2));
}

TEST(TimeLimit, ValuesThatAreUsed) {
  struct Case {
    std::optional<Text> value;
    TimeLimit limit;
  };
  const Case cases[] = {
      {std::nullopt, kNoTimeLimit},
      {u"", kNoTimeLimit},
      {u"0", kNoTimeLimit},
      {u"-1", kNoTimeLimit},
      {u"-0", kNoTimeLimit},
      {u"000", kNoTimeLimit},
      {u"-001", kNoTimeLimit},
      {u"1", 1ms},
      {u"2500", 2500ms},
      {u"007", 7ms},
      {u"2147483647", 2147483647ms},
      // Blanks and tabs around the value are ignored: cmd's `set NAME=2000 && ...` stores "2000 ".
      {u"2000 ", 2000ms},
      {u" \t300\t ", 300ms},
      {u"  ", kNoTimeLimit},
      {u"\t-1 ", kNoTimeLimit},
  };
  for (const auto& c : cases) {
    const TimeLimitSetting setting = parse_time_limit(kReadTimeoutVariable, c.value);
    EXPECT_EQ(setting.limit, c.limit) << (c.value ? to_utf8(*c.value) : "unset");
    // The missing complaint is what tells "-1" from "-2": both give no limit, but only the second
    // is reported.
    EXPECT_EQ(setting.complaint, std::nullopt) << (c.value ? to_utf8(*c.value) : "unset");
  }
}

TEST(TimeLimit, ValuesThatAreNamedAndIgnored) {
  struct Case {
    Text value;
    Text shown;
  };
  // A value of 64 characters still fits. In the last case the emoji takes units 64 and 65, so a
  // cut after 64 would split its surrogate pair; 63 remain.
  const Case cases[] = {
      {u"abc", u"abc"},
      {u"1.5", u"1.5"},
      {u"5s", u"5s"},
      {u"+5", u"+5"},
      {u"5 00", u"5 00"},
      // Only blanks and tabs are ignored around a value; the value is shown as it was given.
      {u"500\r\n", u"500??"},
      {u"\u00A0500", u"\u00A0500"},
      {u" 1.5\t", u" 1.5?"},
      {u"-", u"-"},
      {u"--1", u"--1"},
      {u"-2", u"-2"},
      {u"-2147483648", u"-2147483648"},
      {u"2147483648", u"2147483648"},
      {u"99999999999999999999999", u"99999999999999999999999"},
      {u"0x10", u"0x10"},
      {u"\uFF15", u"\uFF15"},  // a full-width digit five
      // Control characters are shown as "?", so that the complaint stays one line.
      {u"1\r\n2\x1B[0m\u0085", u"1??2?[0m?"},
      // Long values are cut.
      {Text(100, u'9'), Text(64, u'9') + u"..."},
      {Text(63, u'x') + u"\U0001F600" + u"y", Text(63, u'x') + u"..."},
  };
  for (const auto& c : cases) {
    for (const TextView variable : {TextView(kConnectTimeoutVariable), TextView(kReadTimeoutVariable)}) {
      const TimeLimitSetting setting = parse_time_limit(variable, c.value);
      EXPECT_EQ(setting.limit, kNoTimeLimit) << to_utf8(c.value);
      EXPECT_EQ(setting.complaint, complaint(variable, c.shown)) << to_utf8(c.value);
    }
  }
}

TEST(TimeLimits, BothVariablesReadOnceAndComplaintsWrittenInTheErrorDevicesCharset) {
  // In CP1252 the sharp s is the single byte DF, so the expected bytes below differ from UTF-8.
  std::map<Text, Text> environment{{kConnectTimeoutVariable, u"zehn\u00DF"}, {kReadTimeoutVariable, u"-7"}};
  std::map<Text, int> asked;
  auto lookup = [&](TextView variable) -> std::optional<Text> {
    ++asked[Text(variable)];
    const auto found = environment.find(Text(variable));
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  FakeConsoleDevice err(FakeConsoleDevice::Kind::Other, "CP1252");
  const TimeLimits limits = read_time_limits(lookup, err);
  EXPECT_EQ(limits.connect, kNoTimeLimit);
  EXPECT_EQ(limits.read, kNoTimeLimit);
  EXPECT_EQ(asked, (std::map<Text, int>{{kConnectTimeoutVariable, 1}, {kReadTimeoutVariable, 1}}));
  const std::string& tail = testing::kIgnoredLimitTail;
  // One write for each complaint, the connect variable's first.
  EXPECT_EQ(err.writes, (std::vector<std::string>{"IOSWITCH_CONNECT_TIMEOUT_MS=\"zehn\xDF" + tail,
                                                  "IOSWITCH_READ_TIMEOUT_MS=\"-7" + tail}));

  // The lookup holds the map by reference, so the new values are what the second reading finds.
  environment = {{kConnectTimeoutVariable, u"1500"}, {kReadTimeoutVariable, u"250"}};
  FakeConsoleDevice quiet;
  const TimeLimits set = read_time_limits(lookup, quiet);
  EXPECT_EQ(set.connect, 1500ms);
  EXPECT_EQ(set.read, 250ms);
  EXPECT_TRUE(quiet.writes.empty());
}

}  // namespace
}  // namespace ioswitch
