/*
 * Runs the system's lookup under limit_, through a closure holding its own copy of the name.
 */
#include "exchange/transport/system_resolver.h"

#include "exchange/transport/bounded_lookup.h"

namespace ioswitch {

Lookup SystemResolver::lookup(const std::string& name, bool ipv6) {
  return lookup_within(limit_, [name, ipv6] { return system_lookup(name, ipv6); });
}

}  // namespace ioswitch
