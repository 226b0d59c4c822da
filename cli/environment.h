// The rules every IOSWITCH_* environment variable follows: unset or empty means off, blanks
// and tabs around a value are ignored (a batch file's `set NAME=value && ...` stores a blank
// before the "&&"), and a value that cannot be used is named in one German line on standard
// error and ignored.
#pragma once

#include <functional>
#include <optional>

#include "cli/console.h"
#include "cli/driver.h"
#include "cli/tls_options.h"
#include "common/text.h"
#include "common/time_limit.h"

namespace ioswitch {

// A variable's value as the system holds it; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<Text>(TextView variable)>;

// The value without blanks and tabs around it; nothing when it is unset or that leaves nothing.
std::optional<Text> setting_value(const std::optional<Text>& value);

// Decimal digits up to 2147483647 and nothing else; nothing for any other text.
std::optional<int> decimal_number(TextView text);

// The line that names an unusable value: `VARIABLE="value" wird ignoriert: erwartet wird `
// followed by `expected` and a full stop. The value is shown as it was given, with control
// characters as "?" and cut after 64 units, so that the line stays one line.
Text ignored_value_line(TextView variable, TextView value, TextView expected);
// The same for a value that stops the run: `VARIABLE="value" ist ungültig: erwartet wird `...
Text invalid_value_line(TextView variable, TextView value, TextView expected);

// Writes the line of an ignored value on standard error; the trace names it too.
void write_ignored_value_line(ConsoleDevice& standard_error, TextView line);

// IOSWITCH_TRACE: "on" turns the trace on; unset, empty or "off" leave it off, and any other
// value is named in its line and ignored.
bool read_trace_setting(const EnvironmentLookup& lookup, ConsoleDevice& standard_error);

inline constexpr char16_t kConnectRetriesVariable[] = u"IOSWITCH_CONNECT_RETRIES";
inline constexpr char16_t kPasswordFileVariable[] = u"IOSWITCH_PASSWORD_FILE";

// Everything the environment sets for one run.
struct ProgramOptions {
  TimeLimit connect_limit;
  int connect_retries = 0;  // 0 to 10
  RunOptions run;
  TlsOptions tls;
};

// Reads every variable once, at start, and writes the line of each unusable value on standard
// error.
ProgramOptions read_program_options(const EnvironmentLookup& lookup, ConsoleDevice& standard_error);

}  // namespace ioswitch
