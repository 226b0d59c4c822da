#include "exchange/body/charset_decoding.h"

#include "exchange/body/charsets.h"
#include "exchange/body/system_converters.h"

namespace ioswitch {

namespace {

Text from_utf16(std::string_view bytes, bool big_endian) {
  Text out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
  }
  return out;
}

}  // namespace

Text decode_code_page(std::string_view bytes, int code_page) {
  switch (code_page) {
    case kUsAscii: return from_ascii(bytes);
    case kLatin1: return from_latin1(bytes);
    case kUtf8: return from_utf8(bytes);
    case kUtf16Le: return from_utf16(bytes, false);
    case kUtf16Be: return from_utf16(bytes, true);
  }
  if (auto text = decode_with_system_converter(bytes, code_page)) return std::move(*text);
  return from_latin1(bytes);
}

Text decode_charset(std::string_view bytes, TextView charset) {
  if (charset.empty()) return from_latin1(bytes);
  const auto code_page = code_page_of(charset);
  return code_page ? decode_code_page(bytes, *code_page) : from_latin1(bytes);
}

}  // namespace ioswitch
