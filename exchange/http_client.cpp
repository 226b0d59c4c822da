#include "exchange/http_client.h"

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/reply/reply_reader.h"
#include "exchange/request/request.h"
#include "exchange/request/url.h"

namespace ioswitch {

namespace {

// The connection is closed here and nowhere else: after a failure of the exchange, when the
// reply asked for it, or when the device has closed its side.
bool connection_ends(const Reply& reply, const InputBuffer& input, Stream& stream) {
  return equals_ignoring_ascii_case(trim(reply.head.connection), u"close") || input.peer_closed() ||
         !stream.still_open();
}

TextDecoding decoding_of(const Reply& reply) {
  return body_decoding(
      reply.body,
      {.media_type = reply.head.media_type, .charset = reply.head.charset, .header_lines = reply.header_lines});
}

}  // namespace

std::optional<EncodedBody> HttpClient::get(TextView url_text) {
  const Url url = parse_url(url_text);
  const Endpoint endpoint{url.host, url.port, url.ipv6};
  if (endpoint.host.empty()) throw EIdHostRequired(kHostRequired);
  if (endpoint.port == 0) throw EIdPortRequired(kPortRequired);

  const std::unique_ptr<Stream> stream = connector_.open(endpoint);
  Reply reply;
  Judgement judgement;
  try {
    stream->send_all(compose_request(url));
    InputBuffer input(*stream, read_timeout_ms_);
    judgement = read_reply(input, reply, !url.user.empty());
    if (connection_ends(reply, input, *stream)) stream->close();
  } catch (...) {
    stream->close();
    throw;
  }

  if (judgement.fails)
    throw EIdHTTPProtocolException(reply.status_line, reply.status_code, decode_text(reply.body, decoding_of(reply)));
  status_code_ = reply.status_code;
  if (!judgement.returns_body) return std::nullopt;
  const TextDecoding decoding = decoding_of(reply);
  return EncodedBody{std::move(reply.body), decoding};
}

}  // namespace ioswitch
