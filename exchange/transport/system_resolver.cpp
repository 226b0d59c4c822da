#include "exchange/transport/system_resolver.h"

#include "common/trace.h"
#include "exchange/transport/bounded_lookup.h"

namespace ioswitch {

Lookup SystemResolver::lookup(const std::string& name, bool ipv6) {
  // Asked here, in the caller's thread: the lookup may run in a thread of its own.
  const bool every_address = tracing();
  return lookup_within(limit_, [name, ipv6, every_address] { return system_lookup(name, ipv6, every_address); });
}

}  // namespace ioswitch
