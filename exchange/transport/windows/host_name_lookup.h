// The older host-name lookup of Windows Sockets, for systems without GetAddrInfoW.
#pragma once

#include <string>

#include "exchange/transport/resolver.h"

namespace ioswitch {

// gethostbyname: IPv4 addresses only; with `every_address`, all of them in Lookup::given.
Lookup lookup_by_host_name(const std::string& name, bool every_address = false);

}  // namespace ioswitch
