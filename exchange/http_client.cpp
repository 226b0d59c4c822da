#include "exchange/http_client.h"

#include "common/failures.h"
#include "exchange/body/body_text.h"
#include "exchange/reply/reply.h"
#include "exchange/request/request.h"
#include "exchange/request/url.h"

namespace ioswitch {

namespace {

// The connection stays open only while it stands and the reply did not ask to close it.
void settle_connection(Stream& stream, const Reply& reply) {
  if (equals_ignoring_ascii_case(trim(reply.connection), u"close") || !stream.still_open()) stream.close();
}

}  // namespace

Text HttpClient::get(TextView url_text) {
  const Url url = parse_url(url_text);
  const Endpoint endpoint = endpoint_of(url);
  if (endpoint.host.empty()) throw EIdHostRequired(kHostRequired);
  if (endpoint.port == 0) throw EIdPortRequired(kPortRequired);

  std::unique_ptr<Stream> stream = connector_.open(endpoint);
  Reply reply;
  bool fails = false;
  try {
    stream->send_all(compose_request(url));
    fails = read_reply(*stream, reply, !url.user.empty(), read_timeout_ms_);
  } catch (...) {
    settle_connection(*stream, reply);
    throw;
  }
  settle_connection(*stream, reply);
  Text text = body_text(reply);
  if (fails) throw EIdHTTPProtocolException(reply.status_line, reply.status_code, std::move(text));
  status_code_ = reply.status_code;
  return text;
}

}  // namespace ioswitch
