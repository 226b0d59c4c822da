// The opt-in time limits of the network: two environment variables in milliseconds. Unset,
// empty, 0 and -1 mean no limit, so that a run without them waits exactly as long as before.
#pragma once

#include <functional>
#include <optional>

#include "cli/console.h"
#include "common/text.h"

namespace ioswitch {

inline constexpr char16_t kConnectTimeoutVariable[] = u"IOSWITCH_CONNECT_TIMEOUT_MS";
inline constexpr char16_t kReadTimeoutVariable[] = u"IOSWITCH_READ_TIMEOUT_MS";

// What the connector and the client take for "no limit".
inline constexpr int kNoTimeLimit = -1;

struct TimeLimit {
  int ms = kNoTimeLimit;          // a positive number of milliseconds, or kNoTimeLimit
  std::optional<Text> complaint;  // the line for standard error when the value cannot be used
};

// One variable's value (nullopt: the variable is unset). A usable value is "-1" or decimal
// digits up to 2147483647, with nothing before or after; anything else gets a complaint and
// means no limit.
TimeLimit parse_time_limit(TextView variable, const std::optional<Text>& value);

struct TimeLimits {
  int connect_ms = kNoTimeLimit;
  int read_ms = kNoTimeLimit;
};

// Reads both variables through `lookup` (a variable's value, nullopt when unset) and writes
// the complaint of each unusable one as a line on standard error.
TimeLimits read_time_limits(const std::function<std::optional<Text>(TextView variable)>& lookup,
                            ConsoleDevice& standard_error);

}  // namespace ioswitch
