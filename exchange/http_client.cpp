#include "exchange/http_client.h"

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/reply/reply_reader.h"
#include "exchange/request/request.h"
#include "exchange/request/url.h"

namespace ioswitch {

namespace {

TextDecoding decoding_of(const Reply& reply) {
  return body_decoding(
      reply.body,
      {.media_type = reply.head.media_type, .charset = reply.head.charset, .header_lines = reply.header_lines});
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
    stream->send_all(request);
    InputBuffer input(*stream, read_limit_);
    judgement = read_reply(input, reply, !url.user.empty());
  }

  if (judgement.fails)
    throw EIdHTTPProtocolException(reply.status_line, reply.status_code, decode_text(reply.body, decoding_of(reply)));
  status_code_ = reply.status_code;
  if (!judgement.returns_body) return std::nullopt;
  const TextDecoding decoding = decoding_of(reply);
  return EncodedBody{std::move(reply.body), decoding};
}

}  // namespace ioswitch
