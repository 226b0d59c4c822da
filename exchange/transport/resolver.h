// Finding the device's address: numeric forms and "localhost" locally, every other name
// through a resolver, which tests replace so that no lookup leaves the machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "exchange/transport/transport.h"

namespace ioswitch {

// An IPv4 address in the first 4 bytes, or an IPv6 address in all 16.
struct HostAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// What a lookup gives: the first address of the family, or the socket error number of the
// failure (11001 for an unknown name, ...), or that it passed its time limit.
struct Lookup {
  std::int32_t error = 0;
  HostAddress address;
  bool passed_limit = false;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Looks a name (UTF-8, in its ASCII form where the system needs that) up for one family.
  virtual Lookup lookup(const std::string& name, bool ipv6) = 0;
};

// The address to connect to; raises the socket error of a failed lookup (11001 for a host
// text that no resolver could be asked about, such as one holding NUL), and EIdConnectTimeout
// for one that passed its time limit.
HostAddress host_address(const Endpoint& endpoint, Resolver& resolver);

}  // namespace ioswitch
