#include "cli/time_limits.h"

namespace ioswitch {

namespace {

// "-1" (with any leading zeros) or decimal digits in the int range.
std::optional<int> milliseconds(TextView value) {
  const bool negative = !value.empty() && value.front() == u'-';
  if (negative) value.remove_prefix(1);
  const std::optional<int> number = decimal_number(value);
  // The sign has been cut off by now, so "-1" arrives as 1 and passes, while "-2" arrives as 2 and
  // is rejected.
  if (!number || (negative && *number > 1)) return std::nullopt;
  return negative ? -*number : *number;
}

}  // namespace

TimeLimitSetting parse_time_limit(TextView variable, const std::optional<Text>& value) {
  const std::optional<Text> setting = setting_value(value);
  if (!setting) return {};
  const std::optional<int> ms = milliseconds(*setting);
  if (!ms) {
    // The complaint is given the raw value, not the setting taken from it.
    return {kNoTimeLimit,
            ignored_value_line(variable, *value, u"eine ganze Zahl von Millisekunden von -1 bis 2147483647")};
  }
  if (*ms <= 0) return {};
  return {std::chrono::milliseconds(*ms), std::nullopt};
}

TimeLimits read_time_limits(const EnvironmentLookup& lookup, ConsoleDevice& standard_error) {
  TimeLimits limits;
  for (const auto& [variable, limit] :
       {std::pair{kConnectTimeoutVariable, &limits.connect}, std::pair{kReadTimeoutVariable, &limits.read}}) {
    TimeLimitSetting setting = parse_time_limit(variable, lookup(variable));
    *limit = setting.limit;
    if (setting.complaint) write_ignored_value_line(standard_error, *setting.complaint);
  }
  return limits;
}

}  // namespace ioswitch
