// Finding the device's address: numeric forms and "localhost" locally, every other name
// through a resolver, which tests replace so that no lookup leaves the machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/transport/transport.h"

namespace ioswitch {

// An IPv4 address in the first 4 bytes, or an IPv6 address in all 16.
struct HostAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const HostAddress&, const HostAddress&) = default;
};

// What a lookup gives: the first address of the family, or the socket error number of the
// failure (11001 for an unknown name, ...), or that it passed its time limit. While the run
// is traced, `given` also holds every address the system's answer held, in its order (the
// first is `address`); otherwise it stays empty and costs nothing.
struct Lookup {
  std::int32_t error = 0;
  HostAddress address;
  bool passed_limit = false;
  std::vector<HostAddress> given{};
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Looks a name (UTF-8, in its ASCII form where the system needs that) up for one family.
  virtual Lookup lookup(const std::string& name, bool ipv6) = 0;
};

// The address to connect to, and, while the run is traced, every address the resolver gave,
// of which it is the first; `given` is empty where the resolver was not asked (a numeric host
// text, or "localhost", which is known here).
struct HostAddresses {
  HostAddress used;
  std::vector<HostAddress> given{};
};

// Raises the socket error of a failed lookup (11001 for a host text that no resolver could be
// asked about, such as one holding NUL), and EIdConnectTimeout for one that passed its time
// limit.
HostAddresses host_address(const Endpoint& endpoint, Resolver& resolver);

}  // namespace ioswitch
