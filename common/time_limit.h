// How long one wait may last: a number of milliseconds, or no limit of the program's own
// (nothing), when the wait lasts as long as the system's own step takes.
#pragma once

#include <chrono>
#include <optional>

namespace ioswitch {

using TimeLimit = std::optional<std::chrono::milliseconds>;

inline constexpr TimeLimit kNoTimeLimit = std::nullopt;

}  // namespace ioswitch
