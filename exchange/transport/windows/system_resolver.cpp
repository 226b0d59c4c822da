/*
 * Turns a host name into an address through GetAddrInfoW, or through gethostbyname where
 * address_lookup finds no complete pair of functions. Failed lookups come back as an error number
 * in the Lookup instead of being raised.
 */
#include "exchange/transport/system_resolver.h"

#include <cstring>

#include "exchange/transport/run_time_function.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/windows/host_name_lookup.h"
#include "exchange/transport/windows/module_function.h"
#include "exchange/transport/windows/socket_error_numbers.h"
#include "exchange/transport/windows/winsock.h"

namespace ioswitch {

namespace {

// Both pointers are set or both are null, because a list from `get` must be freed by the matching
// `release`; callers therefore test `get` alone.
struct AddressLookup {
  decltype(&::GetAddrInfoW) get = nullptr;
  decltype(&::FreeAddrInfoW) release = nullptr;
};

// Found once: in WS2_32.DLL, else in Wship6.dll; neither is no failure.
const AddressLookup& address_lookup() {
  static const AddressLookup found = [] {
    AddressLookup lookup{IOSWITCH_LIBRARY_FUNCTION(GetAddrInfoW, find_winsock_function),
                         IOSWITCH_LIBRARY_FUNCTION(FreeAddrInfoW, find_winsock_function)};
    if (lookup.get != nullptr && lookup.release != nullptr) return lookup;
    // The module is not unloaded once the pair is found, since the static pointers lead into it.
    if (HMODULE wship6 = ::LoadLibraryW(L"wship6.dll")) {
      const auto in_wship6 = [wship6](const char* name) { return module_function(wship6, name); };
      lookup.get = IOSWITCH_LIBRARY_FUNCTION(GetAddrInfoW, in_wship6);
      lookup.release = IOSWITCH_LIBRARY_FUNCTION(FreeAddrInfoW, in_wship6);
      if (lookup.get != nullptr && lookup.release != nullptr) return lookup;
    }
    // Drops a half-found pair.
    return AddressLookup{};
  }();
  return found;
}

}  // namespace

Lookup lookup_by_host_name(const std::string& name) {
  // The result belongs to the library, which reuses it for the thread's next lookup, so the
  // address is copied out and nothing is freed.
  const hostent* host = ws_gethostbyname(name.c_str());
  if (host == nullptr) return {socket_error_code(ws_WSAGetLastError()), {}};
  Lookup found;
  if (host->h_addrtype != AF_INET || host->h_length != 4 || host->h_addr_list[0] == nullptr) {
    found.error = wsa::kNoData;
    return found;
  }
  std::memcpy(found.address.bytes.data(), host->h_addr_list[0], 4);
  return found;
}

Lookup system_lookup(const std::string& name, bool ipv6) {
  const AddressLookup& system = address_lookup();
  // The fallback knows only IPv4, so `ipv6` has no effect on it.
  if (system.get == nullptr) return lookup_by_host_name(name);
  const Text wide = from_utf8(name);
  ADDRINFOW hints{};
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* results = nullptr;
  // The status is itself the error number, so the last error is not asked for.
  const int status = system.get(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, &hints, &results);
  if (status != 0) return {socket_error_code(status), {}};
  // The answer is taken before the list it is read from is released.
  const Lookup found = first_answer<sockaddr_in, sockaddr_in6>(
      results,
      {.ipv4_family = AF_INET, .ipv6_family = AF_INET6, .no_answer = wsa::kNoData, .other_family = wsa::kNoData});
  if (results != nullptr) system.release(results);
  return found;
}

}  // namespace ioswitch
