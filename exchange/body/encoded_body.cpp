#include "exchange/body/encoded_body.h"

#include "common/trace.h"
#include "exchange/body/system_converters.h"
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

// Where the charset of the head came from: a charset parameter, or the default of its type.
[[gnu::cold]] const char16_t* head_source(const BodyDeclarations& declared) {
  const auto type = header_value(declared.header_lines, u"Content-Type");
  return type && header_parameter(*type, u"charset") ? u"Content-Type" : u"der Vorgabe";
}

// Where the charset of an HTML body came from, for the trace.
enum class HtmlSource { kMetaCharset, kHead, kMetaHttpEquiv };

// META declarations act as header lines of the reply, on a copy of its lines; a charset
// attribute wins over them. `source` tells which gave the charset.
Text html_charset(std::string_view body, const BodyDeclarations& declared, HtmlSource& source) {
  MetaDeclarations found = scan_meta(body);
  source = HtmlSource::kMetaCharset;
  if (found.charset) return std::move(*found.charset);
  source = HtmlSource::kHead;
  if (found.http_equiv.empty()) return Text(declared.charset);
  const HeaderLines lines = with_declarations(declared.header_lines, found.http_equiv);
  source = HtmlSource::kMetaHttpEquiv;
  return content_type_of(header_value(lines, u"Content-Type")).charset;
}

[[gnu::cold]] Text decoding_text(const TextDecoding& decoding) {
  using Form = TextDecoding::Form;
  switch (decoding.form) {
    case Form::BytePerCharacter: return u"ein Byte je Zeichen (ISO-8859-1), eigene Schleife";
    case Form::Ascii: return u"ASCII, eigene Schleife";
    case Form::Utf8: return u"UTF-8, eigene Schleife";
    case Form::Utf16Le: return u"UTF-16LE, eigene Schleife";
    case Form::Utf16Be: return u"UTF-16BE, eigene Schleife";
    case Form::System: return u"Umwandler des Systems (" + SystemDecoder::converter_name(decoding.code_page) + u")";
  }
  return {};
}

[[gnu::cold]] void trace_decoding(const TextDecoding& decoding, TextView charset, TextView source, std::size_t bytes) {
  trace_made([&] {
    return u"Zeichensatz \"" + Text(charset) + u"\" aus " + Text(source) + u"; Umwandlung: " + decoding_text(decoding) +
           u"; " + decimal(static_cast<std::int64_t>(bytes)) + u" Bytes";
  });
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
  if (is_html(declared.media_type)) {
    HtmlSource source = HtmlSource::kHead;
    const Text charset = html_charset(body, declared, source);
    const TextDecoding decoding = decoding_of_body(charset, body);
    if (tracing())
      trace_decoding(decoding, charset,
                     source == HtmlSource::kMetaCharset     ? u"META charset"
                     : source == HtmlSource::kMetaHttpEquiv ? u"META http-equiv"
                                                            : head_source(declared),
                     body.size());
    return decoding;
  }
  if (is_xml(declared.media_type)) {
    const Text charset = xml_encoding_of(body);
    const TextDecoding decoding = decoding_of_body(charset, body);
    if (tracing()) trace_decoding(decoding, charset, u"der XML-Deklaration oder ihrer Vorgabe", body.size());
    return decoding;
  }
  const TextDecoding decoding = decoding_of_body(declared.charset, body);
  if (tracing()) trace_decoding(decoding, declared.charset, head_source(declared), body.size());
  return decoding;
}

}  // namespace ioswitch
