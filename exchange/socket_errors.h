// Socket-error failures: Windows Sockets numbers with their German texts, as scripts
// that read the report lines know them, and the mapping of this system's numbers onto them.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace ioswitch {

// The Windows Sockets number for an errno value. A condition without a Windows
// counterpart keeps its errno value, which has no text.
std::int32_t socket_error_code(int error_number);
// The number for a getaddrinfo status (EAI_SYSTEM reads errno).
std::int32_t resolver_error_code(int status);

// The German text for a number; empty for a number without one.
TextView socket_error_text(std::int32_t code);
// "Socket-Fehler # <code><text>" and CR LF.
Text socket_error_message(std::int32_t code);

// EIdNotASocket for 10038, EIdSocketError for every other number.
[[noreturn]] void raise_socket_error(std::int32_t code);
// The failure for the current errno.
[[noreturn]] void raise_last_socket_error();

}  // namespace ioswitch
