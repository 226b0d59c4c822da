// The connection sequence on POSIX sockets.
#pragma once

#include "exchange/transport/resolver.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class SocketConnector : public Connector {
 public:
  explicit SocketConnector(Resolver& resolver) : resolver_(resolver) {}

  // Socket of the endpoint's family (Nagle on, address reuse off), bound to the wildcard
  // address and port 0, then the name lookup, one blocking connect without a limit of ours,
  // and the local and peer address.
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;

 private:
  Resolver& resolver_;
};

}  // namespace ioswitch
