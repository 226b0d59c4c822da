// The error numbers Windows Sockets reports, as the report lines show them.
#pragma once

#include <cstdint>

namespace ioswitch {

// The number as reported, except the status 0xC000023D, under which the system may report
// an unreachable host: that is 10065, the number scripts know for it.
std::int32_t socket_error_code(std::int32_t reported);

// The failure for the library's last error.
[[noreturn]] void raise_last_socket_error();

}  // namespace ioswitch
