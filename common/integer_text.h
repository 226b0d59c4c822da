// Numbers in protocol text: leading blanks, at most one sign, then decimal digits,
// or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow.
// Hexadecimal values fill the width as unsigned bits (so "$FFFFFFFF" is -1 in 32 bits);
// decimal values must fit the signed range.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"

namespace ioswitch {

std::optional<std::int32_t> parse_int32(TextView text);
std::optional<std::int64_t> parse_int64(TextView text);

}  // namespace ioswitch
