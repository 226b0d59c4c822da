/*
 * Writes the details of a TLS session to the trace, with OpenSSL functions found at run time
 * rather than linked. trace_session is the entry: it gets the function table from functions(),
 * traces library, protocol and cipher suite, then hands each certificate of the peer's chain to
 * trace_certificate. Two sets of functions work together: the table here, and the shared Library,
 * which supplies the memory BIO and stack calls. A value that cannot be read becomes "?", and any
 * exception ends the trace without reaching the caller.
 */
#include "exchange/transport/posix/tls_trace.h"

#include <dlfcn.h>

#include <exception>
#include <optional>
#include <string>

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/transport/certificate_rules.h"
#include "exchange/transport/run_time_function.h"
#include "exchange/transport/tls.h"

namespace ioswitch::openssl {

namespace {

// The numbers of OpenSSL 3's headers that the trace uses: names as "CN=...,O=...", in UTF-8.
constexpr unsigned long kNameFlags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;

// The functions the trace alone calls, typed from OpenSSL's headers, with the library that
// holds each.
#define IOSWITCH_TRACE_CRYPTO_FUNCTIONS(X) \
  X(OpenSSL_version)                       \
  X(X509_get_subject_name)                 \
  X(X509_get_issuer_name)                  \
  X(X509_NAME_print_ex)                    \
  X(X509_get0_notBefore)                   \
  X(X509_get0_notAfter)                    \
  X(ASN1_TIME_print)                       \
  X(X509_get_ext_by_NID)                   \
  X(X509_get_ext)                          \
  X(X509V3_EXT_print)                      \
  X(X509_get0_pubkey)                      \
  X(EVP_PKEY_get_bits)                     \
  X(EVP_PKEY_get0_type_name)               \
  X(X509_get_signature_nid)                \
  X(OBJ_nid2ln)
// These are looked up through the libssl handle. A name of this list moved to the crypto list
// would not be found there, and a single missing name turns the whole session trace off.
#define IOSWITCH_TRACE_SSL_FUNCTIONS(X) \
  X(SSL_get_version)                    \
  X(SSL_get_current_cipher)             \
  X(SSL_CIPHER_get_name)                \
  X(SSL_get_peer_cert_chain)

struct TraceFunctions {
// For X509_get_ext this gives the member `decltype(&::X509_get_ext) X509_get_ext = nullptr;`, so a
// name added to a list above gets its typed pointer and its lookup together.
#define IOSWITCH_TRACE_MEMBER(name) decltype(&::name) name = nullptr;
  IOSWITCH_TRACE_CRYPTO_FUNCTIONS(IOSWITCH_TRACE_MEMBER)
  IOSWITCH_TRACE_SSL_FUNCTIONS(IOSWITCH_TRACE_MEMBER)
#undef IOSWITCH_TRACE_MEMBER
};

// Looked up once in the files the handshake loaded; nothing when one is missing.
const TraceFunctions* functions() {
  // A failed search is kept as well and not repeated, so the first call has to come after libssl
  // and libcrypto are loaded.
  static const std::optional<TraceFunctions> found = []() -> std::optional<TraceFunctions> {
    // RTLD_NOLOAD yields a handle only for a library already in the process, so tracing never
    // loads an OpenSSL of its own. The handles stay open, which keeps the addresses found valid.
    void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (crypto == nullptr || ssl == nullptr) return std::nullopt;
    TraceFunctions f{};
    bool complete = true;
    // Builds the lookup for one library. Both lookups share `complete`, which stays false after
    // the first missing name, whatever is found later.
    const auto in = [&complete](void* handle) {
      return [handle, &complete](const char* name) {
        void* address = ::dlsym(handle, name);
        complete = complete && address != nullptr;
        return address;
      };
    };
    const auto in_crypto = in(crypto);
    const auto in_ssl = in(ssl);
#define IOSWITCH_FIND_CRYPTO(name) f.name = IOSWITCH_LIBRARY_FUNCTION(name, in_crypto);
#define IOSWITCH_FIND_SSL(name) f.name = IOSWITCH_LIBRARY_FUNCTION(name, in_ssl);
    IOSWITCH_TRACE_CRYPTO_FUNCTIONS(IOSWITCH_FIND_CRYPTO)
    IOSWITCH_TRACE_SSL_FUNCTIONS(IOSWITCH_FIND_SSL)
#undef IOSWITCH_FIND_CRYPTO
#undef IOSWITCH_FIND_SSL
    if (!complete) return std::nullopt;
    return f;
  }();
  // Points into the static above, so the table stays valid for later calls and the caller must not
  // free it.
  return found ? &*found : nullptr;
}

Text text_of(const char* utf8) { return utf8 == nullptr ? Text(u"?") : from_utf8(utf8); }

// What a print function of OpenSSL writes, taken from a memory BIO as text.
template <typename Print>
Text printed(const Library& library, Print print) {
  // The BIO is released on both paths below, because turning the bytes into text or the print
  // itself may throw.
  BIO* bio = library.BIO_new(library.BIO_s_mem());
  if (bio == nullptr) return u"?";
  Text text = u"?";
  try {
    if (print(bio) > 0) {
      char* data = nullptr;
      const long length = library.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
      // The BIO's data has no terminating NUL, hence the explicit length. It belongs to the BIO,
      // so the text must be made before BIO_free.
      if (length >= 0 && data != nullptr) text = from_utf8(std::string_view(data, static_cast<std::size_t>(length)));
    }
  } catch (...) {
    library.BIO_free(bio);
    throw;
  }
  library.BIO_free(bio);
  return text;
}

// The certificate's pin, as the stream compares it with IOSWITCH_TLS_PIN; "?" where its key
// cannot be read.
Text pin_of(const Library& library, const X509* certificate) {
  try {
    return from_ascii(pin_text(certificate_pin(der_of(library, certificate))));
  } catch (const Exception&) {
    return u"?";
  }
}

void trace_certificate(const Library& library, const TraceFunctions& f, const X509* certificate, int number) {
  const Text at = u"TLS: Zertifikat " + decimal(number) + u": ";
  trace(at + u"Inhaber " + printed(library, [&](BIO* bio) {
          return f.X509_NAME_print_ex(bio, f.X509_get_subject_name(certificate), 0, kNameFlags);
        }));
  trace(at + u"Aussteller " + printed(library, [&](BIO* bio) {
          return f.X509_NAME_print_ex(bio, f.X509_get_issuer_name(certificate), 0, kNameFlags);
        }));
  trace(at + u"g\u00FCltig von " +
        printed(library, [&](BIO* bio) { return f.ASN1_TIME_print(bio, f.X509_get0_notBefore(certificate)); }) +
        u" bis " +
        printed(library, [&](BIO* bio) { return f.ASN1_TIME_print(bio, f.X509_get0_notAfter(certificate)); }));
  // Searching after position -1 starts at the first extension; a negative result means none was
  // found and is traced as "keine".
  const int names = f.X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1);
  trace(at + u"alternative Namen " + (names < 0 ? Text(u"keine") : printed(library, [&](BIO* bio) {
          return f.X509V3_EXT_print(bio, f.X509_get_ext(certificate, names), 0, 0);
        })));
  // The key is borrowed from the certificate and not freed here. Without one, both type and size
  // read "?".
  const EVP_PKEY* key = f.X509_get0_pubkey(certificate);
  trace(at + u"Schl\u00FCssel " + (key == nullptr ? Text(u"?") : text_of(f.EVP_PKEY_get0_type_name(key))) + u" " +
        (key == nullptr ? Text(u"?") : decimal(f.EVP_PKEY_get_bits(key))) + u" Bit, Signatur " +
        text_of(f.OBJ_nid2ln(f.X509_get_signature_nid(certificate))));
  trace(at + u"Pin " + pin_of(library, certificate));
}

}  // namespace

void trace_session(const SSL* ssl) noexcept {
  try {
    const TraceFunctions* f = functions();
    if (f == nullptr) {
      trace(u"TLS: OpenSSL ohne die Funktionen, die der Trace liest: keine Angaben zur Sitzung");
      return;
    }
    const Library& library = openssl::library();
    // The library line is written with the first traced session only.
    static bool named = false;
    if (!named) trace(u"TLS-Bibliothek: " + text_of(f->OpenSSL_version(OPENSSL_VERSION)));
    named = true;
    trace(u"TLS: Protokoll " + text_of(f->SSL_get_version(ssl)) + u", Cipher-Suite " +
          text_of(f->SSL_CIPHER_get_name(f->SSL_get_current_cipher(ssl))));
    // The typed stack functions of OpenSSL's header are inline wrappers over OPENSSL_sk_*, so the
    // cast allows calling those through Library. The chain remains the session's; a null one
    // counts as 0 certificates.
    const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(f->SSL_get_peer_cert_chain(ssl));
    const int count = chain == nullptr ? 0 : library.OPENSSL_sk_num(chain);
    trace(u"TLS: das Ger\u00E4t sandte " + decimal(count) + u" Zertifikat(e)");
    for (int i = 0; i < count; ++i)
      trace_certificate(library, *f, static_cast<const X509*>(library.OPENSSL_sk_value(chain, i)), i + 1);
  } catch (...) {
    // The trace of the session is left out; the handshake goes on.
  }
}

}  // namespace ioswitch::openssl
