// TLS over the connection that another connector opens (IOSWITCH_TLS=on): the socket stream
// first, then the handshake within the connect time limit. The request and the reply go over
// the encrypted stream unchanged.
#pragma once

#include "common/text.h"
#include "common/time_limit.h"
#include "exchange/transport/tls.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class TlsConnector : public Connector {
 public:
  // `settings` holds the pins and the CA file; the host is each endpoint's. The handshake may
  // last the connect time limit (on its own after the connect); each of its waits, and each
  // wait for data after it, the read limit.
  TlsConnector(Connector& plain, TlsSettings settings, TlsLimits limits)
      : plain_(plain), settings_(std::move(settings)), limits_(limits) {}

  // Readies the plain connections, then loads the TLS library and reads the trusted
  // certificates, before any connection is made (prepare_tls).
  void start() override;
  std::uint16_t default_port() const override { return 443; }
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;

 private:
  Connector& plain_;
  TlsSettings settings_;
  TlsLimits limits_;
  std::shared_ptr<const TlsTrust> trust_;
};

// TLS settings that cannot be used: every connection is refused with their report (ETLSError)
// before anything is sent, and nothing ever goes out in the clear instead.
class RefusingTlsConnector : public Connector {
 public:
  explicit RefusingTlsConnector(Text message) : message_(std::move(message)) {}
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;

 private:
  Text message_;
};

// The settings for one endpoint: its host as the handshake names and checks it (tls_host).
TlsSettings tls_settings_for(const Endpoint& endpoint, TlsSettings settings);

}  // namespace ioswitch
