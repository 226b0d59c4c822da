#include "exchange/transport/tls_connector.h"

#include <cstdio>

#include "common/ip_address.h"
#include "exchange/transport/international_names.h"

namespace ioswitch {

namespace {

std::optional<std::string> address_text(const Endpoint& endpoint) {
  char text[40];
  if (endpoint.ipv6) {
    const auto bytes = ipv6_address(endpoint.host);
    if (!bytes) return std::nullopt;
    char* out = text;
    for (int group = 0; group < 8; ++group)
      out += std::snprintf(out, 6, group ? ":%x" : "%x", (*bytes)[2 * group] << 8 | (*bytes)[2 * group + 1]);
    return std::string(text);
  }
  const auto bytes = ipv4_address(endpoint.host);
  if (!bytes) return std::nullopt;
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]);
  return std::string(text);
}

}  // namespace

TlsSettings tls_settings_for(const Endpoint& endpoint, TlsSettings settings) {
  if (std::optional<std::string> address = address_text(endpoint)) {
    settings.host = std::move(*address);
    settings.host_is_address = true;
  } else {
    settings.host = resolver_name(endpoint.host);
    settings.host_is_address = false;
  }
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
