/*
 * Turns environment variables into the options of one run. Each value comes through a lookup
 * function, loses its outer blanks and tabs in setting_value, and is then matched against a fixed
 * word or parsed as a number. The on/off, outcome and retry readers fall back to their default
 * when a value does not fit, and name it in a line on standard error. read_program_options ties
 * the readers together and, while tracing, wraps the lookup so that each variable read through it
 * is logged.
 */
#include "cli/environment.h"

#include <climits>
#include <cstdint>

#include "cli/exit_status.h"
#include "cli/time_limits.h"
#include "cli/trace_output.h"
#include "common/trace.h"

namespace ioswitch {

namespace {

constexpr std::size_t kShownUnits = 64;

Text shown_value(TextView value) {
  Text shown;
  for (const char16_t c : value.substr(0, kShownUnits)) shown += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? u'?' : c;
  if (value.size() > kShownUnits) {
    // The cut can fall inside a surrogate pair. Its lone first half is dropped, so such a value
    // shows 63 units before the dots.
    if (!shown.empty() && is_high_surrogate(shown.back())) shown.pop_back();
    shown += u"...";
  }
  return shown;
}

bool blank_or_tab(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<Text> setting_value(const std::optional<Text>& value) {
  if (!value) return std::nullopt;
  // A view into the caller's string: trimming moves only its ends, and the text is copied once, on
  // return.
  TextView rest = *value;
  while (!rest.empty() && blank_or_tab(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank_or_tab(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  return Text(rest);
}

std::optional<int> decimal_number(TextView text) {
  if (text.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (const char16_t c : text) {
    // Signs and inner blanks fail here too, so a result is never negative; leading zeros pass, and
    // "007" gives 7.
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
    // Checked after every digit, so the 64-bit number never grows past ten times INT_MAX plus 9
    // and cannot overflow, however long the text. "2147483648" ends here.
    if (number > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(number);
}

namespace {

Text value_line(TextView variable, TextView value, TextView verdict, TextView expected) {
  Text line(variable);
  line += u"=\"";
  line += shown_value(value);
  line += u"\" ";
  line += verdict;
  line += u": erwartet wird ";
  line += expected;
  line += u".";
  return line;
}

}  // namespace

Text ignored_value_line(TextView variable, TextView value, TextView expected) {
  return value_line(variable, value, u"wird ignoriert", expected);
}

Text invalid_value_line(TextView variable, TextView value, TextView expected) {
  return value_line(variable, value, u"ist ung\u00FCltig", expected);
}

void write_ignored_value_line(ConsoleDevice& standard_error, TextView line) {
  write_error_line(standard_error, line);
  if (tracing()) trace_made([&] { return u"Einstellung ignoriert: " + Text(line); });
}

bool read_trace_setting(const EnvironmentLookup& lookup, ConsoleDevice& standard_error) {
  const std::optional<Text> value = lookup(kTraceVariable);
  const std::optional<Text> setting = setting_value(value);
  if (!setting || *setting == u"off") return false;
  if (*setting == u"on") return true;
  // Goes to standard error alone, without a trace line, as this setting itself decides about the
  // trace. A setting implies a value, so *value is safe to read; it shows the text untrimmed.
  write_error_line(standard_error, ignored_value_line(kTraceVariable, *value, u"\"on\" oder \"off\""));
  return false;
}

namespace {

// The one value the variable knows; anything else is named and ignored.
bool outcome_status(const std::optional<Text>& value, ConsoleDevice& standard_error) {
  const std::optional<Text> setting = setting_value(value);
  if (!setting) return false;
  if (*setting == u"outcome") return true;
  write_ignored_value_line(standard_error, ignored_value_line(kExitStatusVariable, *value, u"\"outcome\""));
  return false;
}

// 0 to 10 retries.
int connect_retries(const std::optional<Text>& value, ConsoleDevice& standard_error) {
  const std::optional<Text> setting = setting_value(value);
  if (!setting) return 0;
  const std::optional<int> retries = decimal_number(*setting);
  // Only the upper bound needs a test, as decimal_number gives nothing below 0: "10" is taken,
  // "11" is named and ignored.
  if (retries && *retries <= 10) return *retries;
  write_ignored_value_line(standard_error,
                           ignored_value_line(kConnectRetriesVariable, *value, u"eine ganze Zahl von 0 bis 10"));
  return 0;
}

}  // namespace

namespace {

// Each variable as it is read, with its value, for the trace.
[[gnu::cold]] void trace_setting(TextView variable, const std::optional<Text>& value) {
  trace_made([&] {
    return u"Einstellung " + Text(variable) + (value ? u"=\"" + shown_value(*value) + u"\"" : Text(u" nicht gesetzt"));
  });
}

}  // namespace

ProgramOptions read_program_options(const EnvironmentLookup& untraced, ConsoleDevice& standard_error) {
  const EnvironmentLookup traced = [&untraced](TextView variable) {
    std::optional<Text> value = untraced(variable);
    trace_setting(variable, value);
    return value;
  };
  // Both lookups have the same type, so this binds a reference without copying; they must outlive
  // the reads below.
  const EnvironmentLookup& lookup = tracing() ? traced : untraced;
  const TimeLimits limits = read_time_limits(lookup, standard_error);
  ProgramOptions options;
  options.connect_limit = limits.connect;
  options.run.read_limit = limits.read;
  options.run.outcome_status = outcome_status(lookup(kExitStatusVariable), standard_error);
  // An empty path tells the driver that there is no password file. The file is not opened here, so
  // a wrong path shows only during the run.
  options.run.password_file = setting_value(lookup(kPasswordFileVariable)).value_or(Text());
  options.connect_retries = connect_retries(lookup(kConnectRetriesVariable), standard_error);
  options.tls = read_tls_options(lookup);
  return options;
}

}  // namespace ioswitch
