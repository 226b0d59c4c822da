// This system's error numbers (errno, getaddrinfo statuses) onto the Windows Sockets numbers
// of the same condition, which the report lines show.
#pragma once

#include <cstdint>

namespace ioswitch {

// The Windows Sockets number for an errno value. A condition without a Windows
// counterpart keeps its errno value, which has no text.
std::int32_t socket_error_code(int error_number);
// The number for a getaddrinfo status; EAI_SYSTEM takes the errno value that came with it.
std::int32_t resolver_error_code(int status, int error_number);

// The failure for the current errno.
[[noreturn]] void raise_last_socket_error();

}  // namespace ioswitch
