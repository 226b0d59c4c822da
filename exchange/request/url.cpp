/*
 * Splits a request URL into the parts that the connection and the request line need. parse_url
 * first normalises backslashes, then cuts off scheme, query, user information, host and port in
 * turn, and divides what is left into path and document. Each cut narrows the text for the next
 * one, so the order of the steps matters.
 */
#include "exchange/request/url.h"

#include "common/integer_text.h"

namespace ioswitch {

namespace {

constexpr auto npos = TextView::npos;

// Backslashes between the scheme's ":" (and the two slashes after it) and the first "?"
// or "#" act as "/"; those in the query and fragment stay.
Text with_forward_slashes(TextView url) {
  Text out(url);
  std::size_t i = out.find(u':');
  if (i == npos) {
    i = 0;
  } else {
    ++i;
    auto slash = [&](std::size_t at) { return at < out.size() && (out[at] == u'/' || out[at] == u'\\'); };
    if (slash(i) && slash(i + 1)) i += 2;
  }
  for (; i < out.size() && out[i] != u'?' && out[i] != u'#'; ++i)
    if (out[i] == u'\\') out[i] = u'/';
  return out;
}

// The text before the first occurrence of separator, and what follows it (empty when absent).
std::pair<TextView, TextView> cut_at_first(TextView text, char16_t separator) {
  const std::size_t at = text.find(separator);
  if (at == npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace

Url parse_url(TextView url_text, std::uint16_t default_port) {
  Url url;
  // The later pieces are views into this text, so it must live until the fields are filled.
  const Text normalised = with_forward_slashes(url_text);
  TextView rest = normalised;

  if (const std::size_t at = rest.find(u"://"); at != npos) rest = rest.substr(at + 3);

  // Taken off before the authority is split, so that a "/" or "@" in the query cannot move the
  // host or the document.
  if (const std::size_t at = rest.find(u'?'); at != npos) {
    url.query = cut_at_first(rest.substr(at + 1), u'#').first;
    rest = rest.substr(0, at);
  }

  auto [authority, path_text] = cut_at_first(rest, u'/');

  // The last "@" separates, so a user name may contain one: "a@b:pw@host" gives user "a@b" and
  // host "host". The password is dropped.
  if (const std::size_t at = authority.rfind(u'@'); at != npos) {
    url.user = cut_at_first(authority.substr(0, at), u':').first;
    authority = authority.substr(at + 1);
  }

  const std::size_t open = authority.find(u'[');
  const std::size_t close = authority.find(u']');
  // Brackets are handled first because the address has colons of its own: "[fe80::1]:81" gives
  // host "fe80::1" and port text "81".
  if (open != npos && close != npos && close > open) {
    url.ipv6 = true;
    url.host = authority.substr(open + 1, close - open - 1);
    const std::size_t colon = authority.find(u':', close);
    if (colon != npos) url.port_text = authority.substr(colon + 1);
  } else {
    auto [host, port_text] = cut_at_first(authority, u':');
    url.host = host;
    url.port_text = port_text;
  }

  const std::size_t last_slash = path_text.rfind(u'/');
  // "a/b/c.html" gives path "/a/b/" and document "c.html"; without a slash the path is "/" and
  // everything is the document.
  const std::size_t document_at = last_slash == npos ? 0 : last_slash + 1;
  url.path = u"/" + Text(path_text.substr(0, document_at));
  url.document = path_text.substr(document_at);

  // Must run before the next line fills in "80", or default_port would not be used for a URL
  // without a port.
  url.port = url.port_text.empty() ? default_port : port_number(url.port_text, default_port);
  if (url.port_text.empty()) url.port_text = u"80";
  return url;
}

std::uint16_t port_number(TextView port_text, std::uint16_t default_port) {
  const auto number = parse_int32(trim(port_text));
  if (!number) return default_port;
  // 65616 wraps to 80 and -1 to 65535; a number out of range does not fall back to default_port.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xFFFFu);
}

}  // namespace ioswitch
