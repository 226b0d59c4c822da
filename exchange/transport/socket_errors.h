// Socket-error failures: Windows Sockets numbers with their German texts, as scripts
// that read the report lines know them.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace ioswitch {

// The German text for a number; empty for a number without one.
TextView socket_error_text(std::int32_t code);
// "Socket-Fehler # <code><text>" and CR LF.
Text socket_error_message(std::int32_t code);

// EIdNotASocket for 10038, EIdSocketError for every other number.
[[noreturn]] void raise_socket_error(std::int32_t code);

}  // namespace ioswitch
