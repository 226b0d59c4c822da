// The connection sequence on POSIX sockets.
#pragma once

#include "exchange/transport.h"

namespace ioswitch {

class SocketConnector : public Connector {
 public:
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;
};

}  // namespace ioswitch
