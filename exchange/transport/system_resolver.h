// The system's resolver: getaddrinfo on POSIX systems; on Windows GetAddrInfoW from WS2_32.DLL
// or, on systems whose library lacks it, from Wship6.dll, and where neither has it the older
// host-name lookup (see windows/host_name_lookup.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/time_limit.h"
#include "exchange/transport/resolver.h"

namespace ioswitch {

// Each lookup waits at most `limit` (IOSWITCH_CONNECT_TIMEOUT_MS bounds it on its own, as it
// bounds the connect after it); without one, the resolver's own limits hold, and the lookup
// is one call of the system's in the caller's thread.
class SystemResolver : public Resolver {
 public:
  explicit SystemResolver(TimeLimit limit = kNoTimeLimit) : limit_(limit) {}
  Lookup lookup(const std::string& name, bool ipv6) override;

 private:
  TimeLimit limit_;
};

// The system's own lookup, which waits as long as the resolver takes. Each system has its own.
Lookup system_lookup(const std::string& name, bool ipv6);

// How a system's lookup names what its answers hold: the family numbers of IPv4 and IPv6
// socket addresses, and its errors for no answer and for an answer of neither family.
struct AnswerTerms {
  int ipv4_family;
  int ipv6_family;
  std::int32_t no_answer;
  std::int32_t other_family;
};

// The first answer of a lookup (an addrinfo or ADDRINFOW record; nullptr for none) as the
// address it holds. Both socket layers keep addresses in sockaddr_in and sockaddr_in6, whose
// address fields bear the same names everywhere; the system's own types come as Ipv4Address
// and Ipv6Address.
template <typename Ipv4Address, typename Ipv6Address, typename Answer>
Lookup first_answer(const Answer* answer, const AnswerTerms& terms) {
  Lookup found;
  if (answer == nullptr) {
    found.error = terms.no_answer;
  } else if (answer->ai_family == terms.ipv6_family && answer->ai_addrlen >= sizeof(Ipv6Address)) {
    found.address.ipv6 = true;
    std::memcpy(found.address.bytes.data(), &reinterpret_cast<const Ipv6Address*>(answer->ai_addr)->sin6_addr, 16);
  } else if (answer->ai_family == terms.ipv4_family && answer->ai_addrlen >= sizeof(Ipv4Address)) {
    std::memcpy(found.address.bytes.data(), &reinterpret_cast<const Ipv4Address*>(answer->ai_addr)->sin_addr, 4);
  } else {
    found.error = terms.other_family;
  }
  return found;
}

}  // namespace ioswitch
