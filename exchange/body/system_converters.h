// The system's converters, for the code pages that have no decoder of our own.
#pragma once

#include <optional>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The bytes decoded by the system's converter for the code page, invalid bytes as U+FFFD;
// nullopt when this system has no converter for it.
std::optional<Text> decode_with_system_converter(std::string_view bytes, int code_page);

}  // namespace ioswitch
