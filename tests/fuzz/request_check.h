// The property every composed request keeps, whatever the URL held: four lines of 7-bit
// ASCII without control characters, each ended by CR LF, then the empty line.
#pragma once

#include <string>

#include "tests/fuzz/require.h"

namespace ioswitch::fuzzing {

// `without_host`: the Host line is left out because its value is empty.
inline void require_sound_request(const std::string& request, bool without_host) {
  require(request.starts_with("GET "), "request line does not start with GET");
  require(request.ends_with("\r\n\r\n"), "request does not end with an empty line");
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < request.size(); ++i) {
    const auto c = static_cast<unsigned char>(request[i]);
    require(c < 0x80, "a byte outside 7-bit ASCII");
    if (c == '\r') require(i + 1 < request.size() && request[i + 1] == '\n', "a CR without LF");
    if (c == '\n') {
      require(i > 0 && request[i - 1] == '\r', "an LF without CR");
      ++line_ends;
    }
    require(c >= 0x20 || c == '\r' || c == '\n', "a control character in the request");
  }
  // Request line, Host (left out only when the host is empty), Accept, User-Agent, empty line.
  require(line_ends == 5 || (line_ends == 4 && without_host), "the request has extra lines");
}

}  // namespace ioswitch::fuzzing
