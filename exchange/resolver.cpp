/*
 * Turns an endpoint into a socket address ready for connect. address_of asks host_address for the
 * address and then writes the port into it. host_address tries the numeric form and "localhost"
 * itself and hands any other host to looked_up, which checks the text, converts it for the
 * resolver and raises the socket error of a failed lookup.
 */
#include "exchange/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "exchange/host_name_idna.h"
#include "exchange/ip_address.h"
#include "exchange/socket_errors.h"

namespace ioswitch {

namespace {

constexpr std::int32_t kHostNotFound = 11001;

// The bytes are already in network order, so they are copied as they stand. The port stays 0 until
// address_of sets it.
SocketAddress ipv4(const std::array<std::uint8_t, 4>& bytes) {
  SocketAddress address;
  auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
  in->sin_family = AF_INET;
  std::memcpy(&in->sin_addr, bytes.data(), bytes.size());
  address.length = sizeof *in;
  return address;
}

SocketAddress ipv6(const std::array<std::uint8_t, 16>& bytes) {
  SocketAddress address;
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  in6->sin6_family = AF_INET6;
  std::memcpy(&in6->sin6_addr, bytes.data(), bytes.size());
  address.length = sizeof *in6;
  return address;
}

// A NUL would cut the name short and an unpaired surrogate would change it on the way to
// UTF-8; either way another name than the one given would be looked up.
bool can_be_looked_up(TextView host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char16_t c = host[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == host.size() || host[i + 1] < 0xDC00 || host[i + 1] > 0xDFFF) return false;
      // Skips the low half of a valid pair; otherwise the next round would reject it as unpaired.
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

SocketAddress looked_up(const Endpoint& endpoint, Resolver& resolver) {
  if (!can_be_looked_up(endpoint.host)) raise_socket_error(kHostNotFound);
  const std::string name = resolver_name(endpoint.host);
  SocketAddress first;
  const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
  // EAI_SYSTEM makes resolver_error_code read errno, so a value left by an earlier call must not
  // be mistaken for this failure.
  errno = 0;
  const int status = resolver.lookup(name, family, first);
  if (status != 0) raise_socket_error(resolver_error_code(status));
  // The socket is opened for the requested family, so an address of another one is reported as
  // 11004.
  if (first.storage.ss_family != family) raise_socket_error(resolver_error_code(EAI_ADDRFAMILY));
  return first;
}

SocketAddress host_address(const Endpoint& endpoint, Resolver& resolver) {
  const bool localhost = equals_ignoring_ascii_case(endpoint.host, u"localhost");
  if (endpoint.ipv6) {
    if (localhost) return ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    if (const auto bytes = ipv6_address(endpoint.host)) return ipv6(*bytes);
  } else {
    if (const auto bytes = ipv4_address(endpoint.host)) return ipv4(*bytes);
    if (localhost) return ipv4({127, 0, 0, 1});
  }
  return looked_up(endpoint, resolver);
}

}  // namespace

int SystemResolver::lookup(const std::string& name, int family, SocketAddress& first) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &results);
  if (status != 0) return status;
  // The size check keeps the copy below within the storage. A list that was returned is freed on
  // this path too.
  if (!results || results->ai_addrlen > sizeof first.storage) {
    if (results) ::freeaddrinfo(results);
    return EAI_NODATA;
  }
  // Copied before the list is freed, because ai_addr points into it.
  std::memcpy(&first.storage, results->ai_addr, results->ai_addrlen);
  first.length = results->ai_addrlen;
  ::freeaddrinfo(results);
  return 0;
}

SocketAddress address_of(const Endpoint& endpoint, Resolver& resolver) {
  SocketAddress address = host_address(endpoint, resolver);
  const std::uint16_t port = htons(endpoint.port);
  // The port field is reached through the structure of the address's own family; htons has already
  // put it in network order.
  if (address.storage.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = port;
  else reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = port;
  return address;
}

}  // namespace ioswitch
