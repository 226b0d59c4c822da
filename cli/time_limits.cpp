#include "cli/time_limits.h"

#include <climits>
#include <cstdint>

namespace ioswitch {

namespace {

// The value as the complaint shows it: control characters (which could break the line or move
// the cursor) as "?", and cut after kShownUnits units, so that the complaint stays one line.
constexpr std::size_t kShownUnits = 64;

Text shown_value(TextView value) {
  Text shown;
  for (const char16_t c : value.substr(0, kShownUnits)) shown += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? u'?' : c;
  if (value.size() > kShownUnits) {
    if (!shown.empty() && shown.back() >= 0xD800 && shown.back() < 0xDC00) shown.pop_back();
    shown += u"...";
  }
  return shown;
}

Text complaint(TextView variable, TextView value) {
  Text line(variable);
  line += u"=\"";
  line += shown_value(value);
  line += u"\" wird ignoriert: erwartet wird eine ganze Zahl von Millisekunden von -1 bis 2147483647.";
  return line;
}

// "-1" or decimal digits in the int range.
std::optional<int> milliseconds(TextView value) {
  const bool negative = !value.empty() && value.front() == u'-';
  if (negative) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (const char16_t c : value) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
    if (number > INT_MAX) return std::nullopt;
  }
  if (negative) number = -number;
  if (number < -1) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

TimeLimit parse_time_limit(TextView variable, const std::optional<Text>& value) {
  if (!value || value->empty()) return {};
  const std::optional<int> ms = milliseconds(*value);
  if (!ms) return {kNoTimeLimit, complaint(variable, *value)};
  return {*ms > 0 ? *ms : kNoTimeLimit, std::nullopt};
}

TimeLimits read_time_limits(const std::function<std::optional<Text>(TextView variable)>& lookup,
                            ConsoleDevice& standard_error) {
  TimeLimits limits;
  for (const auto& [variable, ms] :
       {std::pair{kConnectTimeoutVariable, &limits.connect_ms}, std::pair{kReadTimeoutVariable, &limits.read_ms}}) {
    TimeLimit limit = parse_time_limit(variable, lookup(variable));
    *ms = limit.ms;
    if (limit.complaint) write_error_line(standard_error, *limit.complaint);
  }
  return limits;
}

}  // namespace ioswitch
