#include "exchange/transport/retrying_connector.h"

#include <algorithm>
#include <utility>

#include "common/trace.h"
#include "exchange/transport/socket_error_codes.h"

namespace ioswitch {

namespace {

// The socket errors of a connection step that may pass. Never: host not found, a lookup
// that cannot succeed (no recovery, no data), an address family or address that cannot be
// used, access denied, or any other number.
constexpr std::int32_t kPassingSocketErrors[] = {
    wsa::kTimedOut, wsa::kConnectionRefused, wsa::kNetworkDown, wsa::kNetworkUnreachable,
    wsa::kHostDown, wsa::kHostUnreachable,   wsa::kTryAgain};

}  // namespace

bool connection_may_pass(const Exception& failure) {
  if (dynamic_cast<const EIdConnectTimeout*>(&failure) != nullptr) return true;
  const auto* socket_error = dynamic_cast<const EIdSocketError*>(&failure);
  if (socket_error == nullptr || dynamic_cast<const EIdNotASocket*>(&failure) != nullptr) return false;
  return std::find(std::begin(kPassingSocketErrors), std::end(kPassingSocketErrors), socket_error->code) !=
         std::end(kPassingSocketErrors);
}

std::chrono::seconds retry_wait(int retry) { return std::chrono::seconds(1 << std::clamp(retry, 0, 3)); }

RetryingConnector::RetryingConnector(Connector& connector, int retries, Wait wait)
    : connector_(connector), retries_(retries), wait_(std::move(wait)) {}

std::unique_ptr<Stream> RetryingConnector::open(const Endpoint& endpoint) {
  for (int retry = 0;; ++retry) {
    const std::int64_t started = trace_milliseconds();
    try {
      return connector_.open(endpoint);
    } catch (const Exception& failure) {
      if (tracing())
        trace_made([&] {
          return u"Verbindungsversuch " + decimal(retry + 1) + u" gescheitert nach " +
                 decimal(trace_milliseconds() - started) + u" ms: " + failure.kind_name() + u": " + failure.message();
        });
      if (retry >= retries_ || !connection_may_pass(failure)) throw;
    }
    if (tracing())
      trace_made([&] { return u"Warte " + decimal(retry_wait(retry).count()) + u" s vor dem n\u00E4chsten Versuch"; });
    wait_(retry_wait(retry));
  }
}

}  // namespace ioswitch
