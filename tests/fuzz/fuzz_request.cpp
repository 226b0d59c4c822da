// URL interpretation and request composition with arbitrary URL texts.
//
// The first byte picks how the rest becomes a text: UTF-8, or raw UTF-16 units (so that
// unpaired surrogates and every control character occur). Whatever the URL holds, the
// request must stay four header-block lines of 7-bit ASCII and an empty line.
#include <cstddef>
#include <cstdint>

#include "exchange/request/request.h"
#include "exchange/request/url.h"
#include "tests/fuzz/request_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  using fuzzing::require_sound_request;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Text url_text;
  if (data[0] & 1) {
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
      url_text.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(rest[i]) | (static_cast<unsigned char>(rest[i + 1]) << 8)));
  } else {
    url_text = from_utf8(rest);
  }

  const Url url = parse_url(url_text);
  const std::string request = compose_request(url);

  require_sound_request(request, host_header_value(url).empty());
  return 0;
}
