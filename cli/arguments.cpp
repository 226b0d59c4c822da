#include "cli/arguments.h"

#include "cli/locale_text.h"
#include "cli/split.h"

namespace ioswitch {

std::vector<Text> decode_arguments(int argc, const char* const* argv, const std::string& charset) {
  std::vector<Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(decode_bytes(argv[i], charset));
  return arguments;
}

namespace {

// The key tests, in the order they run for every argument. ip, port and output take their
// value from the lower-cased argument; state and pwd from the argument as given.
struct KeyTest {
  TextView key;
  bool from_argument_as_given;
  bool upper_case;
  Text Settings::*setting;
};

constexpr KeyTest kKeyTests[] = {
    {u"ip=", false, false, &Settings::ip},
    {u"port=", false, false, &Settings::port},
    {u"output=", false, false, &Settings::output},
    {u"state=", true, true, &Settings::state},
    {u"pwd=", true, false, &Settings::pwd},
};

}  // namespace

Settings scan(const std::vector<Text>& arguments) {
  Settings settings;
  std::vector<Text> parameter;
  // A counter of arguments that wraps around would silently drop options of a long command
  // line, so every argument is examined.
  for (const Text& argument : arguments) {
    const Text tempstring = ascii_lower(argument);
    for (const KeyTest& test : kKeyTests) {
      if (tempstring.find(test.key) == Text::npos) continue;
      // The key holds an "=", so there is always a field 1.
      parameter = split(u"=", test.from_argument_as_given ? argument : tempstring);
      settings.*test.setting = test.upper_case ? ascii_upper(parameter[1]) : parameter[1];
    }
  }
  return settings;
}

std::optional<Text> assemble_url(const Settings& settings) {
  if (settings.ip.empty()) return std::nullopt;
  Text sendstring = u"http://" + settings.ip;
  if (!settings.port.empty()) sendstring += u":" + settings.port;
  if (settings.output.empty()) return std::nullopt;
  sendstring += u"/outputaccess" + settings.output + u"?PW=";
  if (!settings.pwd.empty()) sendstring += settings.pwd;
  if (settings.state.empty()) return std::nullopt;
  sendstring += u"&State=" + settings.state + u"&";
  return sendstring;
}

}  // namespace ioswitch
