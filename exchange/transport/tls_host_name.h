// The host as the TLS handshake names it (server name indication) and checks it against the
// certificate, the same on every system: an address as the resolver reads one, any other host
// as its name in the ASCII form, without the trailing dot of a fully qualified name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/text.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

struct TlsHost {
  std::string text;  // an address in its plain form (1.2.3.4, or eight hexadecimal groups), or a name
  bool is_address = false;
};

// An IPv4 address as the system's resolver reads one: one to four "."-separated numbers, each
// decimal, octal after a 0 or hexadecimal after 0x, the last filling the bytes that are left
// (so "127.1" is 127.0.0.1, "0x7f000001" too).
std::optional<std::array<std::uint8_t, 4>> resolver_ipv4_address(TextView host);

// The endpoint's host for TLS. An address is what the lookup connects to: its own reading of four
// parts first (common/ip_address.h), then the resolver's. A name goes to its ASCII form by the system's conversion (as
// the lookup converts it; a name it refuses raises EOSError as in the clear); where the system
// has no conversion, a name with characters outside ASCII raises ETLSError: its raw UTF-8 is
// never sent as the server name.
TlsHost tls_host(const Endpoint& endpoint);

}  // namespace ioswitch
