// Taking a request URL apart: the connection endpoint (host, port, brackets) and the parts the
// request is written from.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace ioswitch {

struct Url {
  Text user;                // the user name of the user information, if any
  Text host;                // without brackets
  Text port_text;           // as written; "80" when none was given
  std::uint16_t port = 80;  // port_number(port_text), default_port when none was given
  Text path;                // always begins with "/" and ends with "/"
  Text document;
  Text query;         // without the "?"; the fragment is dropped
  bool ipv6 = false;  // the host was written in brackets
};

// Never fails: every text yields some host, port text and target. `default_port` is the
// connection's port where the port text is empty or no number.
Url parse_url(TextView url, std::uint16_t default_port = 80);

// Port number by the integer rule: `default_port` when the text is no number, then the low
// 16 bits.
std::uint16_t port_number(TextView port_text, std::uint16_t default_port = 80);

}  // namespace ioswitch
