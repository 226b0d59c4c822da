// The META scan, the XML detection and the choice of decoding with arbitrary bodies.
//
// The first byte picks the reply's "Content-Type" from a table that reaches every branch
// (HTML, XML, "+xml", text defaults, a declared charset, none); the rest is the body.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "exchange/body/body_decoder.h"
#include "exchange/body/encoded_body.h"
#include "exchange/body/meta_scan.h"
#include "exchange/body/xml_encoding.h"
#include "exchange/message/header_fields.h"

namespace {

constexpr const char16_t* kContentTypes[] = {
    u"text/html",
    u"text/html; charset=ISO-8859-1",
    u"application/xhtml+xml",
    u"text/html-sandboxed; charset=utf-8",
    u"application/xml",
    u"application/xml; charset=ISO-8859-1",
    u"image/svg+xml",
    u"application/xml-dtd",
    u"text/xml",
    u"text/plain",
    u"text/plain; charset=UTF-16BE",
    u"text/plain; charset=\"UTF-7\"",
    u"application/json",
    u"text/plain; charset=Shift_JIS",
    u"text/plain; charset=GB18030",
    nullptr,  // no Content-Type line
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  scan_meta(body);
  xml_encoding_of(body);

  HeaderLines header_lines;
  if (const char16_t* type = kContentTypes[data[0] % std::size(kContentTypes)])
    header_lines.push_back(Text(u"Content-Type: ") + type);
  const ContentType type = content_type_of(header_value(header_lines, u"Content-Type"));
  // Never raises: an escaping exception ends the run as a finding.
  decode_text(body, body_decoding(
                        body, {.media_type = type.media_type, .charset = type.charset, .header_lines = header_lines}));
  return 0;
}
