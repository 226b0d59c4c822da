// The bytes of the GET request.
#pragma once

#include <string>

#include "exchange/url.h"

namespace ioswitch {

Text request_target(const Url& url);
Text host_header_value(const Url& url);
// Request line, "Host", "Accept" and "User-Agent", each ended by CR LF, then the empty line.
std::string compose_request(const Url& url);

}  // namespace ioswitch
