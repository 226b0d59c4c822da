/*
 * Turns body bytes into text, starting from a charset name or a code page number. A name is first
 * mapped to its code page; the number then selects a direct decoder or, failing that, a row of the
 * iconv table. A name or number that leads nowhere, or a conversion that gives no text, ends in
 * from_latin1, so the caller still gets one character per byte.
 */
#include "exchange/charset_decoding.h"

#include "common/iconv_decoding.h"
#include "exchange/charsets.h"

namespace ioswitch {

namespace {

// Two code pages may share a converter: 28598 and 38598 both use ISO-8859-8.
struct Converter {
  int code_page;
  const char* iconv_name;
  // The UTF-32 rows set 4 so that decoding resumes at the next whole unit; with 1, the characters
  // after a bad unit would be read from shifted bytes.
  std::size_t unit = 1;  // bytes skipped after an invalid sequence
};

// The system converters for code pages that have no decoder of our own.
constexpr Converter kConverters[] = {
    {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {38598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {932, "CP932"}, {51932, "EUC-JP"}, {50220, "ISO-2022-JP"}, {949, "CP949"}, {50225, "ISO-2022-KR"},
    {51949, "EUC-KR"}, {936, "CP936"}, {54936, "GB18030"}, {52936, "HZ-GB-2312"}, {950, "CP950"},
    {65000, "UTF-7"}, {12000, "UTF-32LE", 4}, {12001, "UTF-32BE", 4},
    {20866, "KOI8-R"}, {21866, "KOI8-U"}, {874, "CP874"},
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {10000, "MACINTOSH"},
    {437, "IBM437"}, {775, "IBM775"}, {850, "IBM850"}, {852, "IBM852"}, {855, "IBM855"}, {857, "IBM857"},
    {858, "IBM858"}, {860, "IBM860"}, {861, "IBM861"}, {862, "IBM862"}, {863, "IBM863"}, {864, "IBM864"},
    {865, "IBM865"}, {866, "IBM866"}, {869, "IBM869"},
    {37, "IBM037"}, {500, "IBM500"}, {870, "IBM870"}, {1026, "IBM1026"}, {1047, "IBM1047"},
    {20273, "IBM273"}, {20277, "IBM277"}, {20278, "IBM278"}, {20280, "IBM280"}, {20284, "IBM284"},
    {20285, "IBM285"}, {20290, "IBM290"}, {20297, "IBM297"}, {20420, "IBM420"}, {20423, "IBM423"},
    {20424, "IBM424"}, {20871, "IBM871"}, {20880, "IBM880"}, {20905, "IBM905"}, {20924, "IBM924"},
    {1140, "IBM1140"}, {1141, "IBM1141"}, {1142, "IBM1142"}, {1143, "IBM1143"}, {1144, "IBM1144"},
    {1145, "IBM1145"}, {1146, "IBM1146"}, {1147, "IBM1147"}, {1148, "IBM1148"}, {1149, "IBM1149"},
};

// Big-endian bytes 20 AC and little-endian AC 20 both give U+20AC. Units are copied as they are,
// so surrogate pairs stay pairs and a leading byte-order mark stays in the text.
Text from_utf16(std::string_view bytes, bool big_endian) {
  Text out;
  out.reserve(bytes.size() / 2);
  // An odd last byte has no partner and is dropped: 5 bytes give 2 units.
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
    case kUsAscii:
      return from_ascii(bytes);
    case kLatin1:
      return from_latin1(bytes);
    case kUtf8:
      return from_utf8(bytes);
    case kUtf16Le:
      return from_utf16(bytes, false);
    case kUtf16Be:
      return from_utf16(bytes, true);
  }
  for (const Converter& converter : kConverters) {
    if (converter.code_page != code_page) continue;
    if (auto text = decode_with_iconv(bytes, converter.iconv_name, converter.unit)) return std::move(*text);
    break;
  }
  // Reached by numbers without a row and by a row whose conversion gave nothing.
  return from_latin1(bytes);
}

Text decode_charset(std::string_view bytes, TextView charset) {
  if (charset.empty()) return from_latin1(bytes);
  const auto code_page = code_page_of(charset);
  return code_page ? decode_code_page(bytes, *code_page) : from_latin1(bytes);
}

}  // namespace ioswitch
