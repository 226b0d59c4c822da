// The operating system's own texts for its error numbers.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace ioswitch {

// The system's message for an error number in the system's default language, without
// trailing blanks, control characters (line breaks among them) and full stops; empty when
// the system has none.
Text system_error_text(std::uint32_t code);

// Removes trailing characters up to U+0020 and full stops.
TextView without_trailing_stops(TextView text);

}  // namespace ioswitch
