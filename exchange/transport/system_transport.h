// The system's own resolver and connector, for code that runs on every system alike.
#pragma once

#include <memory>

#include "exchange/transport/resolver.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

std::unique_ptr<Resolver> system_resolver();
// Without limits of the program's own on the connect.
std::unique_ptr<Connector> socket_connector(Resolver& resolver);

}  // namespace ioswitch
