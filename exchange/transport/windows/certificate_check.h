// The check of the certificate that the peer showed in the handshake, by the TLS settings:
// a pin decides alone; without pins the chain must end at a trusted certificate (the system's
// store, or only the CA file's certificates), be valid now, and name the host.
#pragma once

#include "exchange/transport/tls.h"
#include "exchange/transport/windows/tls_libraries.h"

namespace ioswitch {

// The SHA-256 of the certificate's SubjectPublicKeyInfo in its DER form.
KeyPin key_pin(PCCERT_CONTEXT certificate);

// Returns when the certificate passes; raises ETLSError with the step that failed otherwise.
void check_certificate(PCCERT_CONTEXT certificate, const TlsSettings& settings);

}  // namespace ioswitch
