// The check of the certificate that the peer showed in the handshake, by the TLS settings and
// the rules of every system (certificate_rules.h): a pin decides alone; without pins the
// chain must end at a trusted certificate (the system's store, or only the CA file's
// certificates) and pass the shared rules of strength, names and dates.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "exchange/transport/tls.h"
#include "exchange/transport/windows/tls_libraries.h"

namespace ioswitch {

struct StoreCloser {
  void operator()(HCERTSTORE store) const;
};
using CertificateStore = std::unique_ptr<void, StoreCloser>;

// The CA file's certificates (PEM, one or more), read before the handshake; nothing without a
// CA file. A file that cannot be read, or holds no certificate, raises its ETLSError.
CertificateStore ca_file_roots(const std::string& ca_file);

// The certificate as it came, in its DER form.
std::string_view der_of(PCCERT_CONTEXT certificate);

// Returns when the certificate passes; raises ETLSError with the step that failed otherwise.
// `roots` are the CA file's certificates, the only ones trusted; nullptr: the system's.
void check_certificate(PCCERT_CONTEXT certificate, const TlsSettings& settings, HCERTSTORE roots);

}  // namespace ioswitch
