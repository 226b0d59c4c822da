#include "exchange/transport/tls_connector.h"

#include "exchange/transport/tls_host_name.h"

namespace ioswitch {

TlsSettings tls_settings_for(const Endpoint& endpoint, TlsSettings settings) {
  TlsHost host = tls_host(endpoint);
  settings.host = std::move(host.text);
  settings.host_is_address = host.is_address;
  return settings;
}

void TlsConnector::start() {
  plain_.start();
  if (trust_ == nullptr) trust_ = prepare_tls(settings_);
}

std::unique_ptr<Stream> TlsConnector::open(const Endpoint& endpoint) {
  if (trust_ == nullptr) trust_ = prepare_tls(settings_);
  // The name is converted before the connection is made, so that a name the conversion
  // refuses fails as it does in the clear.
  const TlsSettings settings = tls_settings_for(endpoint, settings_);
  return start_tls(plain_.open(endpoint), *trust_, settings, limits_);
}

std::unique_ptr<Stream> RefusingTlsConnector::open(const Endpoint&) {
  raise_tls_failure(TlsFailure::kSettings, message_);
}

}  // namespace ioswitch
