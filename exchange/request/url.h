// Taking a request URL apart, and the connection endpoint that it yields.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

struct Url {
  Text user;       // the user name of the user information, if any
  Text host;       // without brackets
  Text port_text;  // as written; "80" when none was given
  Text path;       // always begins with "/" and ends with "/"
  Text document;
  Text query;  // without the "?"; the fragment is dropped
  bool ipv6 = false;
};

// Never fails: every text yields some host, port text and target.
Url parse_url(TextView url);

// Port number by the integer rule: 80 when the text is no number, then the low 16 bits.
std::uint16_t port_number(TextView port_text);
Endpoint endpoint_of(const Url& url);

}  // namespace ioswitch
