// Numeric address texts: which host texts are addresses rather than names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/text.h"

namespace ioswitch {

// Four "."-separated parts, each a number from 0 to 255 by the port's integer rule
// (so "0x7f.0.0.1" is 127.0.0.1), nothing after the fourth.
std::optional<std::array<std::uint8_t, 4>> ipv4_address(TextView host);

// A textual IPv6 address (no zone, no brackets), read alike on every system.
std::optional<std::array<std::uint8_t, 16>> ipv6_address(TextView host);

}  // namespace ioswitch
