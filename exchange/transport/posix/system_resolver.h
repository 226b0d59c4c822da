// The C library's resolver (getaddrinfo).
#pragma once

#include "exchange/transport/resolver.h"

namespace ioswitch {

class SystemResolver : public Resolver {
 public:
  Lookup lookup(const std::string& name, bool ipv6) override;
};

}  // namespace ioswitch
