// The one scalar reference for the conversions straight to UTF-8: the UTF-8 of the text that
// decoding the bytes gives, character by character.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"
#include "exchange/body/body_decoder.h"

namespace ioswitch {

inline std::string reference_utf8(std::string_view bytes, TextDecoding::Form form) {
  return to_utf8(decode_text(bytes, TextDecoding{form}));
}

// The bytes of UTF-16 units in the given byte order.
inline std::string utf16_bytes(std::u16string_view units, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

}  // namespace ioswitch
