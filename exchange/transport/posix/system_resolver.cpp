/*
 * Looks a name up through getaddrinfo in one address family and returns the outcome as a Lookup,
 * with a failing status mapped to its error number.
 */
#include "exchange/transport/system_resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "exchange/transport/posix/socket_error_numbers.h"

namespace ioswitch {

Lookup system_lookup(const std::string& name, bool ipv6) {
  addrinfo hints{};
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  // Cleared so that an errno left by an earlier call cannot pass for the cause of an EAI_SYSTEM
  // status.
  errno = 0;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &results);
  if (status != 0) return {resolver_error_code(status, errno), {}};
  const Lookup found =
      first_answer<sockaddr_in, sockaddr_in6>(results, {.ipv4_family = AF_INET,
                                                        .ipv6_family = AF_INET6,
                                                        .no_answer = resolver_error_code(EAI_NODATA, 0),
                                                        .other_family = resolver_error_code(EAI_ADDRFAMILY, 0)});
  if (results != nullptr) ::freeaddrinfo(results);
  return found;
}

}  // namespace ioswitch
