#include "exchange/transport/resolver.h"

#include "common/failures.h"
#include "common/ip_address.h"
#include "common/text.h"
#include "exchange/transport/international_names.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

HostAddress ipv4(const std::array<std::uint8_t, 4>& bytes) {
  HostAddress address;
  std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
  return address;
}

HostAddress ipv6(const std::array<std::uint8_t, 16>& bytes) { return {true, bytes}; }

// A NUL would cut the name short and an unpaired surrogate would change it on the way to
// UTF-8; either way another name than the one given would be looked up.
bool can_be_looked_up(TextView host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char16_t c = host[i];
    if (c == 0) return false;
    if (is_high_surrogate(c)) {
      if (i + 1 == host.size() || !is_low_surrogate(host[i + 1])) return false;
      ++i;
    } else if (is_low_surrogate(c)) {
      return false;
    }
  }
  return true;
}

HostAddress looked_up(const Endpoint& endpoint, Resolver& resolver) {
  if (!can_be_looked_up(endpoint.host)) raise_socket_error(wsa::kHostNotFound);
  const Lookup result = resolver.lookup(resolver_name(endpoint.host), endpoint.ipv6);
  if (result.passed_limit) throw EIdConnectTimeout(kConnectTimeout);
  if (result.error != 0) raise_socket_error(result.error);
  // An answer of the other family: the name has no address of the one asked for.
  if (result.address.ipv6 != endpoint.ipv6) raise_socket_error(wsa::kNoData);
  return result.address;
}

}  // namespace

HostAddress host_address(const Endpoint& endpoint, Resolver& resolver) {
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

}  // namespace ioswitch
