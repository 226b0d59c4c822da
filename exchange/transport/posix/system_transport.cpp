/*
 * Hands out the POSIX resolver and connector behind their interfaces; the connector takes the
 * resolver by reference, without owning it.
 */
#include "exchange/transport/system_transport.h"

#include "exchange/transport/posix/socket_connector.h"
#include "exchange/transport/posix/system_resolver.h"

namespace ioswitch {

std::unique_ptr<Resolver> system_resolver() { return std::make_unique<SystemResolver>(); }

std::unique_ptr<Connector> socket_connector(Resolver& resolver) { return std::make_unique<SocketConnector>(resolver); }

}  // namespace ioswitch
