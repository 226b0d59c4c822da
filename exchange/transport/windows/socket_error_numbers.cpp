/*
 * Turns the last error of a failed Windows Sockets call into a raised failure, translating its
 * number on the way.
 */
#include "exchange/transport/windows/socket_error_numbers.h"

#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/windows/winsock.h"

namespace ioswitch {

std::int32_t socket_error_code(std::int32_t reported) {
  constexpr std::int32_t kHostUnreachableStatus = static_cast<std::int32_t>(0xC000023DU);
  return reported == kHostUnreachableStatus ? wsa::kHostUnreachable : reported;
}

// Call this directly after the failed call: another socket call can replace the thread's last
// error.
void raise_last_socket_error() { raise_socket_error(socket_error_code(ws_WSAGetLastError())); }

}  // namespace ioswitch
