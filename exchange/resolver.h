// Finding the device's address: numeric forms and "localhost" locally, every other name
// through a resolver, which tests replace so that no lookup leaves the machine.
#pragma once

#include <sys/socket.h>

#include <string>

#include "exchange/transport.h"

namespace ioswitch {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Like getaddrinfo for stream sockets of the family, without flags or service: 0 and the
  // first address, or an EAI_ status (EAI_SYSTEM with errno set).
  virtual int lookup(const std::string& name, int family, SocketAddress& first) = 0;
};

class SystemResolver : public Resolver {
 public:
  int lookup(const std::string& name, int family, SocketAddress& first) override;
};

// The address to connect to, port included; raises the socket error of a failed lookup
// (11001 for a host text that no resolver could be asked about, such as one holding NUL).
SocketAddress address_of(const Endpoint& endpoint, Resolver& resolver);

}  // namespace ioswitch
