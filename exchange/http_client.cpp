#include "exchange/http_client.h"

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/reply/reply_reader.h"
#include "exchange/request/request.h"
#include "exchange/request/url.h"

namespace ioswitch {

namespace {

// The request as it goes out, a line at a time, and its size.
[[gnu::cold]] void trace_request(std::string_view request) {
  const std::size_t first_end = request.find("\r\n");
  trace_request_line(request.substr(0, first_end));
  for (std::size_t at = first_end + 2; at < request.size();) {
    const std::size_t end = request.find("\r\n", at);
    if (end == at) break;
    trace_wire(u"> ", request.substr(at, end - at));
    at = end + 2;
  }
  trace(u"Anfrage: " + decimal(static_cast<std::int64_t>(request.size())) + u" Bytes");
}

[[gnu::cold]] void trace_received_bytes() {
  const TraceReceived received = trace_received_so_far();
  trace(u"Antwort: " + decimal(static_cast<std::int64_t>(received.bytes)) + u" Bytes empfangen, die ersten nach " +
        decimal(received.first_ms) + u" ms, die letzten nach " + decimal(received.last_ms) + u" ms");
}

}  // namespace

std::optional<EncodedBody> HttpClient::get(TextView url_text) {
  const Url url = parse_url(url_text, connector_.default_port());
  const Endpoint endpoint{url.host, url.port, url.ipv6};
  if (endpoint.host.empty()) throw EIdHostRequired(kHostRequired);
  if (endpoint.port == 0) throw EIdPortRequired(kPortRequired);

  Reply reply;
  Judgement judgement;
  {
    // The connection lasts as long as this block: its stream ends the sending side and
    // releases the socket when it is destroyed, once the reply has been read or a failure
    // leaves. No second request follows on it, so whether the reply asked to keep it open or
    // to close it makes no difference.
    const std::unique_ptr<Stream> stream = connector_.open(endpoint);
    const std::string request = compose_request(url);
    request_begun_ = true;
    if (tracing()) trace_request(request);
    stream->send_all(request);
    InputBuffer input(*stream, read_limit_);
    judgement = read_reply(input, reply, !url.user.empty());
    if (tracing()) trace_received_bytes();
  }

  if (judgement.fails) throw EIdHTTPProtocolException(reply.status_line, reply.status_code);
  status_code_ = reply.status_code;
  if (!judgement.returns_body) return std::nullopt;
  const TextDecoding decoding = body_decoding(
      reply.body,
      {.media_type = reply.head.media_type, .charset = reply.head.charset, .header_lines = reply.header_lines});
  return EncodedBody{std::move(reply.body), decoding};
}

}  // namespace ioswitch
