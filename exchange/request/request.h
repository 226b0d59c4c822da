// The bytes of the GET request.
#pragma once

#include <string>

#include "exchange/request/url.h"

namespace ioswitch {

// Path, document and "?" query. Control characters are percent-encoded so that no
// argument can end the request line; every other character stays as it is.
Text request_target(const Url& url);
// Host, bracketed when it is an IPv6 address, then ":" and the port text unless that is "80".
// Control characters are left out, so the value cannot break the header line.
Text host_header_value(const Url& url);
// Request line, "Host", "Accept" and "User-Agent", each ended by CR LF, then the empty line;
// one byte per character, "?" for every character outside 7-bit ASCII.
std::string compose_request(const Url& url);

}  // namespace ioswitch
