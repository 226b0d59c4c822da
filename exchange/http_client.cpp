#include "exchange/http_client.h"

#include "common/failures.h"
#include "exchange/reply.h"
#include "exchange/request.h"
#include "exchange/url.h"

namespace ioswitch {

namespace {

// The connection stays open only while it stands and the reply did not ask to close it.
void settle_connection(Stream& stream, const Reply& reply) {
  if (equals_ignoring_ascii_case(trim(reply.connection), u"close") || !stream.still_open()) stream.close();
}

}  // namespace

Text TIdHTTP::Get(TextView url_text) {
  const Url url = parse_url(url_text);
  const Endpoint endpoint = endpoint_of(url);
  if (endpoint.host.empty()) throw EIdHostRequired(kHostRequired);
  if (endpoint.port == 0) throw EIdPortRequired(kPortRequired);

  std::unique_ptr<Stream> stream = connector_.open(endpoint);
  Reply reply;
  try {
    stream->send_all(compose_request(url));
    Text text = read_reply(*stream, reply, !url.user.empty());
    settle_connection(*stream, reply);
    response_code_ = reply.status_code;
    return text;
  } catch (...) {
    settle_connection(*stream, reply);
    throw;
  }
}

}  // namespace ioswitch
