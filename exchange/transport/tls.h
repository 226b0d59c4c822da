// TLS as a stream over the connected socket stream: the handshake and the certificate check,
// then the same send_all/receive/wait_readable as in the clear. Each system has its own
// implementation beside this seam (posix/: OpenSSL 3, loaded at run time only when TLS is
// asked for; windows/: SChannel); what a failed step prints is shared (tls_failures.cpp).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/time_limit.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

// The SHA-256 of a certificate's public key (its SubjectPublicKeyInfo, DER).
using KeyPin = std::array<unsigned char, 32>;

struct TlsSettings {
  // The host as tls_host gives it: an ASCII name (an international name in its converted
  // form, without a trailing dot), or an IP address literal without brackets. A name goes into the server name
  // indication and must be named by the certificate; an address is never sent as a server
  // name and must match an IP address entry.
  std::string host;
  bool host_is_address = false;
  // A certificate whose key matches one of these is accepted whatever its issuer, names and
  // dates.
  std::vector<KeyPin> pins;
  // A PEM file whose certificates are trusted instead of the system's; empty: the system's.
  // The name as the system's file functions take it: POSIX the locale's bytes, Windows UTF-8.
  // A file that cannot be read raises ETLSError (kCaFileUnreadable), one that holds no
  // certificate kCaFileEmpty, before any connection is made.
  std::string ca_file;
};

// The step of the TLS connection that failed; each has its report message.
// The detail is part of the message where it says so.
enum class TlsFailure {
  kLibraryMissing,    // the TLS library cannot be loaded; the detail is its file name
  kHandshake,         // the peer does not speak TLS 1.2 or newer, or sends what is not TLS
  kUntrusted,         // the certificate chain ends at no trusted certificate
  kNameMismatch,      // the certificate does not name the host; the detail is the host
  kExpired,           // the certificate (or one of its chain) has expired or is not yet valid
  kPinMismatch,       // no pin matches; the detail is the pin found, "sha256//BASE64"
  kCaFileUnreadable,  // the CA file cannot be read
  kCaFileEmpty,       // the CA file holds no certificate
  kNameNotAscii,      // the host has characters outside ASCII and the system no conversion; the detail is the host
  kSettings,          // a bad setting; the detail is the whole message, naming it
};

// Raises ETLSError with the message of the step (and its detail where it has one).
[[noreturn]] void raise_tls_failure(TlsFailure failure, std::u16string_view detail = {});

// A failure of TLS itself once the handshake is done (a corrupt record, a renegotiation): the
// request may have gone out, so it is the connection being aborted (EIdSocketError 10053),
// never an ETLSError, which always means that nothing was sent.
[[noreturn]] void raise_tls_connection_aborted();

// "sha256//" followed by the pin's Base64 form, as users compare and set it (key_pins.cpp).
std::string pin_text(const KeyPin& pin);

// What every connection of a run shares, made once before the first connection: the TLS
// library loaded, the trusted certificates read (the CA file's, or the system's where they
// decide), the protocol versions. Each system defines its own.
struct TlsTrust;

// Makes the trust for `settings` (their CA file and pins; the host plays no part). Raises
// ETLSError (kLibraryMissing, kCaFileUnreadable, kCaFileEmpty), or std::bad_alloc where the
// library cannot be loaded for lack of memory: a run that cannot work stops before it
// connects anywhere, and no retry repeats it.
std::shared_ptr<const TlsTrust> prepare_tls(const TlsSettings& settings);

struct TlsLimits {
  TimeLimit handshake = kNoTimeLimit;  // the connect limit: it bounds the whole handshake
  TimeLimit read = kNoTimeLimit;       // the read limit: it bounds each wait for data, in the handshake too
};

// Runs the handshake over `plain` (either limit passing in it raises EIdConnectTimeout: nothing
// was sent), checks the certificate by `settings`, and returns the encrypted stream that owns
// `plain`. A failed check raises ETLSError; a close, reset or socket failure during the
// handshake raises the socket-error kind it would raise in the clear. Once the handshake is
// done, a failure of TLS itself (a corrupt record, a renegotiation) is the connection being
// aborted (EIdSocketError 10053), as the request may have gone out; a TCP close without TLS's
// close_notify raises EIdConnClosedGracefully. The stream sends close_notify when it is
// destroyed after a handshake that completed. `trust` must outlive the stream.
std::unique_ptr<Stream> start_tls(std::unique_ptr<Stream> plain, const TlsTrust& trust, const TlsSettings& settings,
                                  TlsLimits limits);

}  // namespace ioswitch
