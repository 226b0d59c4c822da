#include "exchange/body/body_text.h"

#include "exchange/body/charset_decoding.h"
#include "exchange/body/meta_scan.h"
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

// META declarations act as header lines of the reply; a charset attribute wins over them.
void apply_meta(Reply& reply) {
  MetaDeclarations found = scan_meta(reply.body);
  if (found.http_equiv.empty() && !found.charset) return;
  for (const auto& declaration : found.http_equiv) {
    // The header line budget holds here too: without it a body of many distinct names
    // would cost time that grows with the square of their number.
    if (reply.header_lines.size() >= kMaxHeaderLines && !header_value(reply.header_lines, declaration.name)) continue;
    set_header(reply.header_lines, declaration.name, declaration.content);
  }
  if (!found.http_equiv.empty()) evaluate_header_lines(reply);
  if (found.charset) reply.charset = std::move(*found.charset);
}

}  // namespace

Text body_text(Reply& reply) {
  // Content codings stay as they are: a compressed body is decoded like any other.
  if (is_html(reply.media_type)) apply_meta(reply);
  else if (is_xml(reply.media_type)) reply.charset = xml_encoding_of(reply.body);
  return decode_charset(reply.body, reply.charset);
}

}  // namespace ioswitch
