// The system's resolver: getaddrinfo on POSIX systems; on Windows GetAddrInfoW from WS2_32.DLL
// or, on systems whose library lacks it, from Wship6.dll, and where neither has it the older
// host-name lookup (see windows/host_name_lookup.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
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
// With `every_address`, the lookup keeps every address the system's answer held (see
// Lookup::given); the system is asked the same either way.
Lookup system_lookup(const std::string& name, bool ipv6, bool every_address = false);

// How a system's lookup names what its answers hold: the family numbers of IPv4 and IPv6
// socket addresses, and its errors for no answer and for an answer of neither family.
struct AnswerTerms {
  int ipv4_family;
  int ipv6_family;
  std::int32_t no_answer;
  std::int32_t other_family;
};

// The address an answer (an addrinfo or ADDRINFOW record) holds, or none for one of neither
// family. Both socket layers keep addresses in sockaddr_in and sockaddr_in6, whose address
// fields bear the same names everywhere; the system's own types come as Ipv4Address and
// Ipv6Address.
template <typename Ipv4Address, typename Ipv6Address, typename Answer>
std::optional<HostAddress> answer_address(const Answer& answer, const AnswerTerms& terms) {
  HostAddress address;
  if (answer.ai_family == terms.ipv6_family && answer.ai_addrlen >= sizeof(Ipv6Address)) {
    address.ipv6 = true;
    std::memcpy(address.bytes.data(), &reinterpret_cast<const Ipv6Address*>(answer.ai_addr)->sin6_addr, 16);
  } else if (answer.ai_family == terms.ipv4_family && answer.ai_addrlen >= sizeof(Ipv4Address)) {
    std::memcpy(address.bytes.data(), &reinterpret_cast<const Ipv4Address*>(answer.ai_addr)->sin_addr, 4);
  } else {
    return std::nullopt;
  }
  return address;
}

// The first answer of a lookup (nullptr for none) as the address it holds; with
// `every_address`, the addresses of all answers in `given` as well, in their order (those of
// neither family left out).
template <typename Ipv4Address, typename Ipv6Address, typename Answer>
Lookup first_answer(const Answer* answer, const AnswerTerms& terms, bool every_address = false) {
  Lookup found;
  if (answer == nullptr) {
    found.error = terms.no_answer;
    return found;
  }
  const std::optional<HostAddress> first = answer_address<Ipv4Address, Ipv6Address>(*answer, terms);
  if (!first) {
    found.error = terms.other_family;
    return found;
  }
  found.address = *first;
  if (every_address) {
    for (const Answer* next = answer; next != nullptr; next = next->ai_next)
      if (const auto address = answer_address<Ipv4Address, Ipv6Address>(*next, terms)) found.given.push_back(*address);
  }
  return found;
}

}  // namespace ioswitch
