/*
 * Writes the GET request for a parsed Url as bytes. compose_request builds the request line from
 * request_target and the Host line from host_header_value, then adds two fixed headers and the
 * empty line that ends the head. Control characters are encoded or removed before append_line adds
 * its own CR LF.
 */
#include "exchange/request/request.h"

#include "common/ip_address.h"

namespace ioswitch {

namespace {

constexpr char16_t kAccept[] = u"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr char16_t kUserAgent[] = u"Mozilla/3.0 (compatible; Indy Library)";

bool is_control(char16_t c) { return c < 0x20 || c == 0x7F; }

void append_percent_encoded_controls(Text& out, TextView text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (char16_t c : text) {
    if (is_control(c)) {
      // A line feed (0x0A) becomes "%0A" and 0x7F becomes "%7F"; control characters lie below
      // 0x80, so two hex digits are enough.
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
}

Text without_controls(TextView text) {
  Text out;
  for (char16_t c : text)
    if (!is_control(c)) out += c;
  return out;
}

void append_line(std::string& out, TextView line) {
  for (char16_t c : line) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  out += "\r\n";
}

void append_header(std::string& out, TextView name, TextView value) {
  // An empty value drops the whole header, so an empty host sends no Host line.
  if (value.empty()) return;
  Text line(name);
  line += u": ";
  line += value;
  append_line(out, trim_right(line));
}

}  // namespace

Text request_target(const Url& url) {
  Text target;
  append_percent_encoded_controls(target, url.path);
  append_percent_encoded_controls(target, url.document);
  // An empty query writes no "?", so "/a?" is requested as "/a".
  if (!url.query.empty()) {
    target += u'?';
    append_percent_encoded_controls(target, url.query);
  }
  return target;
}

Text host_header_value(const Url& url) {
  Text value;
  // Brackets return only when the bracketed text really is an IPv6 address; "[abc]" is sent as
  // "abc".
  if (url.ipv6 && ipv6_address(url.host)) value = u"[" + url.host + u"]";
  else value = url.host;
  // Compares text, not numbers: "080" is still written, as ":080".
  if (url.port_text != u"80") value += u":" + url.port_text;
  return without_controls(value);
}

std::string compose_request(const Url& url) {
  std::string out;
  append_line(out, u"GET " + request_target(url) + u" HTTP/1.1");
  append_header(out, u"Host", host_header_value(url));
  append_header(out, u"Accept", kAccept);
  append_header(out, u"User-Agent", kUserAgent);
  out += "\r\n";
  return out;
}

}  // namespace ioswitch
