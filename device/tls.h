// HTTPS for the simulated device (--tls): each accepted connection is a TLS server session
// whose plain side is one end of a local socket pair, so that the request reader, the answers
// and the log stay exactly those of the clear.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/serve.h"

namespace ioswitch::device {

// Whether this build of the device can serve TLS: on Linux where it was built with OpenSSL;
// the Windows device answers HTTP only.
bool tls_available();

class TlsLayer : public ConnectionLayer {
 public:
  // The certificate (a PEM chain) and key from files; with both empty a fresh P-256 key and
  // a self-signed certificate for localhost, 127.0.0.1 and ::1. Throws std::runtime_error.
  TlsLayer(const std::string& certificate_file, const std::string& key_file);
  ~TlsLayer() override;

  // "sha256//" and the Base64 SHA-256 of the certificate's public key, as clients pin it.
  std::string pin() const;

  std::optional<Socket> open(Socket socket, Clock::time_point deadline, int timeout_ms) override;
  void close() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ioswitch::device
