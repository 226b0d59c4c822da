#include "exchange/socket_connector.h"

#include "common/failures.h"

namespace ioswitch {

// Placeholder until the transport lands.
std::unique_ptr<Stream> SocketConnector::open(const Endpoint&) { throw Exception(u"connect: not implemented"); }

}  // namespace ioswitch
