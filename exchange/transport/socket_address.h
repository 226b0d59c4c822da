// A host address and a port as a socket address of the system. Both socket layers keep
// addresses as sockaddr_in and sockaddr_in6 in a sockaddr_storage, whose fields bear the same
// names everywhere; the system's own types and family numbers come as template arguments.
#pragma once

#include <cstdint>
#include <cstring>

#include "exchange/transport/resolver.h"

namespace ioswitch {

template <typename Storage, typename Length>
struct SocketAddress {
  Storage storage{};
  Length length = 0;
};

// The family numbers of IPv4 and IPv6 socket addresses on a system.
struct AddressFamilies {
  int ipv4;
  int ipv6;
};

// Every byte the address does not set is 0.
template <typename Ipv4Address, typename Ipv6Address, typename Storage, typename Length>
SocketAddress<Storage, Length> socket_address(const HostAddress& host, std::uint16_t port, AddressFamilies families) {
  SocketAddress<Storage, Length> address;
  // The port in network order, most significant byte first, written byte by byte: on Windows
  // the library's own helpers are looked up only for what the connection itself needs.
  const std::uint8_t port_bytes[2] = {static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
  if (host.ipv6) {
    auto* in6 = reinterpret_cast<Ipv6Address*>(&address.storage);
    in6->sin6_family = static_cast<decltype(in6->sin6_family)>(families.ipv6);
    std::memcpy(&in6->sin6_port, port_bytes, 2);
    std::memcpy(&in6->sin6_addr, host.bytes.data(), 16);
    address.length = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<Ipv4Address*>(&address.storage);
    in->sin_family = static_cast<decltype(in->sin_family)>(families.ipv4);
    std::memcpy(&in->sin_port, port_bytes, 2);
    std::memcpy(&in->sin_addr, host.bytes.data(), 4);
    address.length = sizeof *in;
  }
  return address;
}

}  // namespace ioswitch
