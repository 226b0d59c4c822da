#include "cli/arguments.h"

#include "cli/split.h"

namespace ioswitch {

namespace {

// The key tests, in the order they run for every argument. ip, port and output take their
// value from the lower-cased argument; state and pwd from the argument as given.
struct KeyTest {
  TextView key;
  bool from_argument_as_given;
  bool upper_case;
  Text Settings::*setting;
};

// clang-format off
constexpr KeyTest kKeyTests[] = {
    {.key = u"ip=", .from_argument_as_given = false, .upper_case = false, .setting = &Settings::ip},
    {.key = u"port=", .from_argument_as_given = false, .upper_case = false, .setting = &Settings::port},
    {.key = u"output=", .from_argument_as_given = false, .upper_case = false, .setting = &Settings::output},
    {.key = u"state=", .from_argument_as_given = true, .upper_case = true, .setting = &Settings::state},
    {.key = u"pwd=", .from_argument_as_given = true, .upper_case = false, .setting = &Settings::pwd},
};
// clang-format on

}  // namespace

Settings scan(const std::vector<Text>& arguments) {
  Settings settings;
  // A counter of arguments that wraps around would silently drop options of a long command
  // line, so every argument is examined.
  for (const Text& argument : arguments) {
    const Text lowered = ascii_lower(argument);
    for (const KeyTest& test : kKeyTests) {
      if (lowered.find(test.key) == Text::npos) continue;
      // The key holds an "=", so there is always a field 1.
      const std::vector<Text> fields = split(u"=", test.from_argument_as_given ? argument : lowered);
      settings.*test.setting = test.upper_case ? ascii_upper(fields[1]) : fields[1];
      if (test.setting == &Settings::pwd) settings.pwd_given = true;
    }
  }
  return settings;
}

bool has_required_settings(const Settings& settings) {
  return !settings.ip.empty() && !settings.output.empty() && !settings.state.empty();
}

Text request_url(const Settings& settings) {
  Text url = u"http://" + settings.ip;
  if (!settings.port.empty()) url += u":" + settings.port;
  url += u"/outputaccess" + settings.output + u"?PW=" + settings.pwd;
  url += u"&State=" + settings.state + u"&";
  return url;
}

}  // namespace ioswitch
