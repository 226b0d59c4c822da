// What a server's certificate must be for ioswitch to send the request, the same on every
// system: a pin decides alone; without pins the system's chain check (the trusted
// certificates, the chain's signatures, name constraints and dates) and then these rules, in
// this order: every key of the chain strong enough and no signature by MD5 or SHA-1 (the rules
// of OpenSSL's security level 2), the host named by a subject alternative name, and the dates.
// Each system hands the certificates it received or built as DER and its chain's verdict.
#pragma once

#include <string_view>
#include <vector>

#include "exchange/transport/certificate_fields.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

// The system's own check of the chain, up to a trusted certificate.
enum class ChainVerdict {
  kTrusted,     // it ends at a trusted certificate, and every check passed
  kUntrusted,   // it ends at no trusted certificate, or failed another check of the system's
  kOutOfDate,   // trusted, but a certificate of it has expired or is not yet valid
  kNameRefused  // trusted, but the system's own name check refused the host
};

// With pins: returns when the key of `leaf` (DER) matches one, and raises ETLSError
// (kPinMismatch, naming its pin) when none does. Without pins: false, and the chain decides.
bool pins_decide(std::string_view leaf, const TlsSettings& settings);

// Returns when the chain passes; raises ETLSError with the first rule that fails otherwise.
// `chain` runs from the server's certificate to the trust anchor (DER each); it may be
// empty where the verdict is kUntrusted.
void check_chain(const std::vector<std::string_view>& chain, const TlsSettings& settings, ChainVerdict verdict);

// The host, as the settings hold it, among the certificate's subject alternative names: an
// address only by an IP address entry of the same bytes, a name only by a DNS entry that is
// the same but for ASCII letter case, or "*." and the name's labels after its first one
// (at least two of them); the subject's CN never.
bool names_host(const CertificateFields& certificate, std::string_view host, bool host_is_address);

// The key is RSA or DSA of 2048 bits or more, EC of 224 bits or more, or Ed25519 or Ed448.
bool key_strong_enough(std::string_view public_key_info);

// The signature's algorithm is none of MD2, MD4, MD5 and SHA-1 (RSA-PSS included).
bool signature_strong_enough(std::string_view signature_algorithm);

// The SHA-256 of a SubjectPublicKeyInfo (DER), by the system's own library.
KeyPin key_pin(std::string_view public_key_info);

// The pin of a certificate (DER), as IOSWITCH_TLS_PIN names it and the trace shows it: the
// key_pin of its public key. Raises ETLSError (kUntrusted) where the certificate cannot be read.
KeyPin certificate_pin(std::string_view certificate);

}  // namespace ioswitch
