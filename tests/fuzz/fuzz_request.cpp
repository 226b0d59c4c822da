// URL interpretation and request composition with arbitrary URL texts.
//
// The first byte picks how the rest becomes a text: UTF-8, or raw UTF-16 units (so that
// unpaired surrogates and every control character occur). Whatever the URL holds, the
// request must stay four header-block lines of 7-bit ASCII and an empty line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/request.h"
#include "exchange/url.h"
#include "tests/fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  using fuzzing::require;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Text url_text;
  if (data[0] & 1) {
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
      url_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                               (static_cast<unsigned char>(rest[i + 1]) << 8)));
  } else {
    url_text = from_utf8(rest);
  }

  const Url url = parse_url(url_text);
  const Endpoint endpoint = endpoint_of(url);
  (void)endpoint;
  const std::string request = compose_request(url);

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
  require(line_ends == 5 || (line_ends == 4 && host_header_value(url).empty()), "the request has extra lines");
  return 0;
}
