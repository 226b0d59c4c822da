// The system resolver of Windows Sockets: GetAddrInfoW from WS2_32.DLL or, on systems whose
// library lacks it, from Wship6.dll; where neither has it, the older host-name lookup.
#pragma once

#include "exchange/transport/resolver.h"

namespace ioswitch {

class SystemResolver : public Resolver {
 public:
  Lookup lookup(const std::string& name, bool ipv6) override;
};

// The older host-name lookup (gethostbyname): IPv4 addresses only.
Lookup lookup_by_host_name(const std::string& name);

}  // namespace ioswitch
