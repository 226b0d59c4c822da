// The connection sequence on the system's sockets (POSIX sockets, Windows Sockets).
#pragma once

#include "exchange/transport/resolver.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class SocketConnector : public Connector {
 public:
  // connect_limit bounds the connect step (the resolver bounds its own lookup); without one
  // the system's own attempt decides how long it lasts.
  explicit SocketConnector(Resolver& resolver, TimeLimit connect_limit = kNoTimeLimit)
      : resolver_(resolver), connect_limit_(connect_limit) {}

  // On Windows loads and starts WS2_32.DLL, once per process; POSIX sockets need nothing.
  void start() override;

  // Socket of the endpoint's family (Nagle on, address reuse off), bound to the wildcard
  // address and port 0, then the name lookup, the connect (one blocking call, or within the
  // limit: EIdConnectTimeout when it runs out), and the local and peer address.
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;

 private:
  Resolver& resolver_;
  TimeLimit connect_limit_;
};

}  // namespace ioswitch
