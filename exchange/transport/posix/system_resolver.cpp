#include "exchange/transport/posix/system_resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "exchange/transport/posix/socket_error_numbers.h"

namespace ioswitch {

Lookup SystemResolver::lookup(const std::string& name, bool ipv6) {
  addrinfo hints{};
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  errno = 0;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &results);
  if (status != 0) return {resolver_error_code(status, errno), {}};
  Lookup found;
  if (results == nullptr) {
    found.error = resolver_error_code(EAI_NODATA, 0);
  } else if (results->ai_family == AF_INET6 && results->ai_addrlen >= sizeof(sockaddr_in6)) {
    found.address.ipv6 = true;
    std::memcpy(found.address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(results->ai_addr)->sin6_addr, 16);
  } else if (results->ai_family == AF_INET && results->ai_addrlen >= sizeof(sockaddr_in)) {
    std::memcpy(found.address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr, 4);
  } else {
    found.error = resolver_error_code(EAI_ADDRFAMILY, 0);
  }
  if (results != nullptr) ::freeaddrinfo(results);
  return found;
}

}  // namespace ioswitch
