/*
 * Hands out the Windows resolver and connector as owning pointers to their interfaces, so callers
 * need not name the Windows classes.
 */
#include "exchange/transport/system_transport.h"

#include "exchange/transport/windows/socket_connector.h"
#include "exchange/transport/windows/system_resolver.h"

namespace ioswitch {

std::unique_ptr<Resolver> system_resolver() { return std::make_unique<SystemResolver>(); }

std::unique_ptr<Connector> socket_connector(Resolver& resolver) { return std::make_unique<SocketConnector>(resolver); }

}  // namespace ioswitch
