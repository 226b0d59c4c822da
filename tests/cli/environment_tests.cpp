/*
 * Feeds read_program_options a made-up environment and checks the options it returns and the
 * messages it writes to the error device. The helper read turns a map into the lookup function, so
 * each test states its variables in the call. Between them the tests cover values that are used
 * after trimming, values that mean off, and values that are ignored with a message.
 */
#include "cli/environment.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleDevice;

struct Read {
  ProgramOptions options;
  std::string err;
};

Read read(const std::map<Text, Text>& environment) {
  FakeConsoleDevice err;
  auto lookup = [&](TextView variable) -> std::optional<Text> {
    const auto found = environment.find(Text(variable));
    // A variable missing from the map gives nullopt, which differs from one set to an empty text,
    // so both can be tested.
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  // A braced list is evaluated from left to right, so the options are read before err.all()
  // collects the messages; the other order would return an empty err.
  return {read_program_options(lookup, err), err.all()};
}

TEST(Environment, BlanksAndTabsAroundEveryValueAreIgnored) {
  // Only the ends are trimmed: the blank inside "garden password" has to survive as part of the
  // path.
  const Read r = read({{u"IOSWITCH_CONNECT_TIMEOUT_MS", u"1500 "},
                       {u"IOSWITCH_READ_TIMEOUT_MS", u"\t250"},
                       {u"IOSWITCH_EXIT_STATUS", u" outcome\t"},
                       {u"IOSWITCH_PASSWORD_FILE", u" /etc/ioswitch/garden password \t"},
                       {u"IOSWITCH_CONNECT_RETRIES", u" 3 "}});
  EXPECT_EQ(r.options.connect_limit, 1500ms);
  EXPECT_EQ(r.options.run.read_limit, 250ms);
  EXPECT_TRUE(r.options.run.outcome_status);
  EXPECT_EQ(r.options.run.password_file, u"/etc/ioswitch/garden password");
  EXPECT_EQ(r.options.connect_retries, 3);
  EXPECT_EQ(r.err, "");
}

TEST(Environment, UnsetEmptyAndBlankMeanOff) {
  for (const Text value : {u"", u"  ", u"\t"}) {
    const Read r = read(
        {{u"IOSWITCH_EXIT_STATUS", value}, {u"IOSWITCH_PASSWORD_FILE", value}, {u"IOSWITCH_CONNECT_RETRIES", value}});
    EXPECT_FALSE(r.options.run.outcome_status);
    EXPECT_EQ(r.options.run.password_file, u"");
    EXPECT_EQ(r.options.connect_retries, 0);
    EXPECT_EQ(r.err, "");
  }
  const Read unset = read({});
  EXPECT_FALSE(unset.options.run.outcome_status);
  EXPECT_EQ(unset.options.run.password_file, u"");
  EXPECT_EQ(unset.options.connect_retries, 0);
  EXPECT_EQ(unset.options.connect_limit, kNoTimeLimit);
  EXPECT_EQ(unset.options.run.read_limit, kNoTimeLimit);
}

TEST(Environment, RetriesFromNoneToTen) {
  // 0 and 10 are the two ends of the accepted range; 007 shows that leading zeros are allowed and
  // the number stays decimal.
  for (const auto& [value, retries] :
       {std::pair{u"0", 0}, std::pair{u"1", 1}, std::pair{u"10", 10}, std::pair{u"007", 7}}) {
    const Read r = read({{u"IOSWITCH_CONNECT_RETRIES", value}});
    EXPECT_EQ(r.options.connect_retries, retries) << to_utf8(value);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Environment, UnusableValuesAreNamedOnceAndIgnored) {
  const std::string retries_tail = "\" wird ignoriert: erwartet wird eine ganze Zahl von 0 bis 10.\r\n";
  const std::string status_tail = "\" wird ignoriert: erwartet wird \"outcome\".\r\n";
  struct Case {
    Text variable;
    Text value;
    std::string err;
  };
  // The message quotes the value as it was set, so " outcomes " keeps its outer blanks. "Outcome"
  // is refused because case counts, and 99999999999, too large for 32 bits, must be refused too
  // and not wrap round to some other number.
  const Case cases[] = {
      {u"IOSWITCH_CONNECT_RETRIES", u"11", "IOSWITCH_CONNECT_RETRIES=\"11" + retries_tail},
      {u"IOSWITCH_CONNECT_RETRIES", u"-1", "IOSWITCH_CONNECT_RETRIES=\"-1" + retries_tail},
      {u"IOSWITCH_CONNECT_RETRIES", u"2 mal", "IOSWITCH_CONNECT_RETRIES=\"2 mal" + retries_tail},
      {u"IOSWITCH_CONNECT_RETRIES", u"99999999999", "IOSWITCH_CONNECT_RETRIES=\"99999999999" + retries_tail},
      {u"IOSWITCH_EXIT_STATUS", u"Outcome", "IOSWITCH_EXIT_STATUS=\"Outcome" + status_tail},
      {u"IOSWITCH_EXIT_STATUS", u"1", "IOSWITCH_EXIT_STATUS=\"1" + status_tail},
      {u"IOSWITCH_EXIT_STATUS", u" outcomes ", "IOSWITCH_EXIT_STATUS=\" outcomes " + status_tail},
  };
  for (const auto& c : cases) {
    const Read r = read({{c.variable, c.value}});
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(r.options.run.outcome_status);
    EXPECT_EQ(r.options.connect_retries, 0);
  }
}

}  // namespace
}  // namespace ioswitch
