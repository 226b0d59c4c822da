#include "exchange/body/body_text.h"

#include "exchange/body/xml_encoding.h"
#include "exchange/reply/reply_head.h"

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
Text html_charset(const Reply& reply) {
  MetaDeclarations found = scan_meta(reply.body);
  if (found.charset) return std::move(*found.charset);
  if (found.http_equiv.empty()) return reply.head.charset;
  return head_facts_of(with_declarations(reply.header_lines, found.http_equiv)).charset;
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

TextDecoding body_decoding(const Reply& reply) {
  if (is_html(reply.head.media_type)) return decoding_of_charset(html_charset(reply));
  if (is_xml(reply.head.media_type)) return decoding_of_charset(xml_encoding_of(reply.body));
  return decoding_of_charset(reply.head.charset);
}

}  // namespace ioswitch
