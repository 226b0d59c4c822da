// The decoders with arbitrary bytes: a charset name from the first bytes, then the rest
// decoded by it.
//
// The first byte n gives the name's length (n % 32); the name follows, one byte per
// character, so that table names, aliases, near-misses and garbage all occur.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/body/charset_decoding.h"
#include "exchange/body/charsets.h"
#include "tests/fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  using fuzzing::require;
  if (size == 0) return 0;
  const std::size_t name_length = std::min<std::size_t>(data[0] % 32, size - 1);
  const Text charset = from_latin1(std::string_view(reinterpret_cast<const char*>(data + 1), name_length));
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + name_length), size - 1 - name_length);

  const Text text = decode_charset(bytes, charset);
  const auto code_page = code_page_of(charset);
  // Byte per character and UTF-16 keep an exact relation between bytes and units.
  if (!code_page) require(text.size() == bytes.size(), "byte per character changed the length");
  if (code_page && (*code_page == kUtf16Le || *code_page == kUtf16Be))
    require(text.size() == bytes.size() / 2, "UTF-16 changed the unit count");
  return 0;
}
