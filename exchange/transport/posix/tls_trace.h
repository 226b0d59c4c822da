// What the trace tells of a TLS session (IOSWITCH_TRACE=on): the library and its version, the
// protocol and cipher suite, and every certificate the device sent. The functions it needs
// are looked up in the OpenSSL already loaded, only while tracing; where one is missing, the
// trace says so and the run goes on as it would.
#pragma once

#include "exchange/transport/posix/openssl_library.h"

namespace ioswitch::openssl {

// After the handshake, before the certificate is judged.
void trace_session(const SSL* ssl) noexcept;

}  // namespace ioswitch::openssl
