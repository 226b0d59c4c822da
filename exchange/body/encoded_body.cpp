#include "exchange/body/encoded_body.h"

#include "exchange/body/xml_encoding.h"

namespace ioswitch {

namespace {

bool is_html(TextView media_type) {
  return media_type_is(media_type, u"text/html") || media_type_is(media_type, u"text/html-sandboxed") ||
         media_type_is(media_type, u"application/xhtml+xml");
}

bool is_xml(TextView media_type) {
  return media_type_is(media_type, u"application/xml") ||
         media_type_is(media_type, u"application/xml-external-parsed-entity") ||
         media_type_is(media_type, u"application/xml-dtd") ||
         (!media_type_is(media_type, u"text") && has_xml_subtype_suffix(media_type));
}

// META declarations act as header lines of the reply, on a copy of its lines; a charset
// attribute wins over them.
Text html_charset(std::string_view body, const BodyDeclarations& declared) {
  MetaDeclarations found = scan_meta(body);
  if (found.charset) return std::move(*found.charset);
  if (found.http_equiv.empty()) return Text(declared.charset);
  const HeaderLines lines = with_declarations(declared.header_lines, found.http_equiv);
  return content_type_of(header_value(lines, u"Content-Type")).charset;
}

}  // namespace

HeaderLines with_declarations(HeaderLines lines, const std::vector<MetaDeclarations::HttpEquiv>& declarations) {
  for (const auto& declaration : declarations) {
    // The header line budget holds here too: without it a body of many distinct names
    // would cost time that grows with the square of their number.
    if (lines.size() >= kMaxHeaderLines && !header_value(lines, declaration.name)) continue;
    set_header(lines, declaration.name, declaration.content);
  }
  return lines;
}

TextDecoding body_decoding(std::string_view body, const BodyDeclarations& declared) {
  if (is_html(declared.media_type)) return decoding_of_body(html_charset(body, declared), body);
  if (is_xml(declared.media_type)) return decoding_of_body(xml_encoding_of(body), body);
  return decoding_of_body(declared.charset, body);
}

}  // namespace ioswitch
