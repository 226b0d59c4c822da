// The decoders with arbitrary bytes: a charset name from the first bytes, then the rest
// decoded by it, whole, in pieces, and in pieces between stretches taken as they are.
//
// The first byte n gives the name's length (n % 32) and the piece size (1 + n / 32); the
// name follows, one byte per character, so that table names, aliases, near-misses and
// garbage all occur.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/body/body_decoder.h"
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

  const TextDecoding decoding = decoding_of_charset(charset);
  const Text text = decode_text(bytes, decoding);
  // Pieces of any size give the same text, and the same UTF-8 by the direct way.
  const std::size_t piece_bytes = 1 + data[0] / 32;
  BodyDecoder pieces(bytes, decoding, piece_bytes);
  Text joined;
  for (Text piece; pieces.next(piece);) joined += piece;
  require(joined == text, "pieces differ from the whole text");
  BodyDecoder utf8_pieces(bytes, decoding, piece_bytes);
  std::string utf8;
  while (utf8_pieces.next_utf8(utf8)) {
  }
  require(utf8 == to_utf8(text), "UTF-8 pieces differ from the whole text's UTF-8");
  // The same where stretches that are already UTF-8 come as they are, between the pieces.
  BodyDecoder stretches(bytes, decoding, piece_bytes);
  std::string mixed;
  for (;;) {
    const std::string_view as_is = stretches.next_utf8_as_is();
    if (!as_is.empty()) {
      mixed += as_is;
    } else if (!stretches.next_utf8(mixed)) {
      break;
    }
  }
  require(mixed == to_utf8(text), "UTF-8 stretches and pieces differ from the whole text's UTF-8");
  const auto code_page = code_page_of(charset);
  // Byte per character and UTF-16 keep an exact relation between bytes and units.
  if (!code_page) require(text.size() == bytes.size(), "byte per character changed the length");
  if (code_page && (*code_page == kUtf16Le || *code_page == kUtf16Be))
    require(text.size() == bytes.size() / 2, "UTF-16 changed the unit count");
  return 0;
}
