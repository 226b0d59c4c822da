#include "exchange/url.h"

#include "common/failures.h"

namespace ioswitch {

// Placeholder until the URL rules land.
Url parse_url(TextView) { throw Exception(u"parse_url: not implemented"); }
std::uint16_t port_number(TextView) { return 80; }
Endpoint endpoint_of(const Url& url) { return {url.host, port_number(url.port_text), url.ipv6}; }

}  // namespace ioswitch
