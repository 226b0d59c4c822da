// What the trace tells of a TLS session on SChannel (IOSWITCH_TRACE=on): the library, the
// protocol and cipher suite (its name where the system gives one, else its algorithm
// identifiers), every certificate the device sent, and the rule that decides.
#pragma once

#include "exchange/transport/tls.h"
#include "exchange/transport/windows/tls_libraries.h"

namespace ioswitch {

// After the handshake, before the certificate is judged.
void trace_session(CtxtHandle& context, PCCERT_CONTEXT certificate, const TlsSettings& settings) noexcept;

}  // namespace ioswitch
