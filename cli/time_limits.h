// The opt-in time limits of the network: two environment variables in milliseconds. Unset,
// empty, 0 and -1 mean no limit, so that a run without them waits exactly as long as before.
#pragma once

#include <optional>

#include "cli/console.h"
#include "cli/environment.h"
#include "common/text.h"
#include "common/time_limit.h"

namespace ioswitch {

inline constexpr char16_t kConnectTimeoutVariable[] = u"IOSWITCH_CONNECT_TIMEOUT_MS";
inline constexpr char16_t kReadTimeoutVariable[] = u"IOSWITCH_READ_TIMEOUT_MS";

struct TimeLimitSetting {
  TimeLimit limit;                // a positive number of milliseconds, or no limit
  std::optional<Text> complaint;  // the line for standard error when the value cannot be used
};

// One variable's value (nullopt: the variable is unset). A usable value is "-1" or decimal
// digits up to 2147483647, with nothing but blanks and tabs around them; anything else gets a
// complaint and means no limit.
TimeLimitSetting parse_time_limit(TextView variable, const std::optional<Text>& value);

struct TimeLimits {
  TimeLimit connect;
  TimeLimit read;
};

// Reads both variables through `lookup` and writes the complaint of each unusable one as a
// line on standard error.
TimeLimits read_time_limits(const EnvironmentLookup& lookup, ConsoleDevice& standard_error);

}  // namespace ioswitch
