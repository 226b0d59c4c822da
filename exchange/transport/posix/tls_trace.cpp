#include "exchange/transport/posix/tls_trace.h"

#include <dlfcn.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/trace.h"
#include "exchange/transport/tls.h"

namespace ioswitch::openssl {

namespace {

struct Cipher;
struct Stack;
struct Name;
struct Asn1Time;
struct Extension;
struct PublicKey;

// The numbers of OpenSSL 3's headers that the trace uses.
constexpr int kVersionText = 0;  // OPENSSL_VERSION
constexpr int kBioInfo = 3;      // BIO_CTRL_INFO: the memory BIO's data
// XN_FLAG_RFC2253 without ASN1_STRFLGS_ESC_MSB: names as "CN=...,O=...", in UTF-8.
constexpr unsigned long kNameFlags = 0x1110313;
constexpr int kSubjectAltName = 85;  // NID_subject_alt_name

struct TraceFunctions {
  const char* (*OpenSSL_version)(int);
  const char* (*SSL_get_version)(const Ssl*);
  const Cipher* (*SSL_get_current_cipher)(const Ssl*);
  const char* (*SSL_CIPHER_get_name)(const Cipher*);
  Stack* (*SSL_get_peer_cert_chain)(const Ssl*);
  int (*OPENSSL_sk_num)(const Stack*);
  void* (*OPENSSL_sk_value)(const Stack*, int);
  Name* (*X509_get_subject_name)(const X509*);
  Name* (*X509_get_issuer_name)(const X509*);
  int (*X509_NAME_print_ex)(Bio*, const Name*, int, unsigned long);
  const Asn1Time* (*X509_get0_notBefore)(const X509*);
  const Asn1Time* (*X509_get0_notAfter)(const X509*);
  int (*ASN1_TIME_print)(Bio*, const Asn1Time*);
  int (*X509_get_ext_by_NID)(const X509*, int, int);
  Extension* (*X509_get_ext)(const X509*, int);
  int (*X509V3_EXT_print)(Bio*, Extension*, unsigned long, int);
  PublicKey* (*X509_get0_pubkey)(const X509*);
  int (*EVP_PKEY_get_bits)(const PublicKey*);
  const char* (*EVP_PKEY_get0_type_name)(const PublicKey*);
  int (*X509_get_signature_nid)(const X509*);
  const char* (*OBJ_nid2ln)(int);
};

// Looked up once in the files the handshake loaded; nothing when one is missing.
const TraceFunctions* functions() {
  static const std::optional<TraceFunctions> found = []() -> std::optional<TraceFunctions> {
    void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (crypto == nullptr || ssl == nullptr) return std::nullopt;
    TraceFunctions f{};
    bool complete = true;
    const auto find = [&](void* handle, const char* name, auto& function) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
      complete = complete && function != nullptr;
    };
#define IOSWITCH_FIND(handle, name) find(handle, #name, f.name)
    IOSWITCH_FIND(crypto, OpenSSL_version);
    IOSWITCH_FIND(ssl, SSL_get_version);
    IOSWITCH_FIND(ssl, SSL_get_current_cipher);
    IOSWITCH_FIND(ssl, SSL_CIPHER_get_name);
    IOSWITCH_FIND(ssl, SSL_get_peer_cert_chain);
    IOSWITCH_FIND(crypto, OPENSSL_sk_num);
    IOSWITCH_FIND(crypto, OPENSSL_sk_value);
    IOSWITCH_FIND(crypto, X509_get_subject_name);
    IOSWITCH_FIND(crypto, X509_get_issuer_name);
    IOSWITCH_FIND(crypto, X509_NAME_print_ex);
    IOSWITCH_FIND(crypto, X509_get0_notBefore);
    IOSWITCH_FIND(crypto, X509_get0_notAfter);
    IOSWITCH_FIND(crypto, ASN1_TIME_print);
    IOSWITCH_FIND(crypto, X509_get_ext_by_NID);
    IOSWITCH_FIND(crypto, X509_get_ext);
    IOSWITCH_FIND(crypto, X509V3_EXT_print);
    IOSWITCH_FIND(crypto, X509_get0_pubkey);
    IOSWITCH_FIND(crypto, EVP_PKEY_get_bits);
    IOSWITCH_FIND(crypto, EVP_PKEY_get0_type_name);
    IOSWITCH_FIND(crypto, X509_get_signature_nid);
    IOSWITCH_FIND(crypto, OBJ_nid2ln);
#undef IOSWITCH_FIND
    if (!complete) return std::nullopt;
    return f;
  }();
  return found ? &*found : nullptr;
}

Text text_of(const char* utf8) { return utf8 == nullptr ? Text(u"?") : from_utf8(utf8); }

// What a print function of OpenSSL writes, taken from a memory BIO as text.
template <typename Print>
Text printed(const Library& library, Print print) {
  Bio* bio = library.BIO_new(library.BIO_s_mem());
  if (bio == nullptr) return u"?";
  Text text = u"?";
  if (print(bio) > 0) {
    char* data = nullptr;
    const long length = library.BIO_ctrl(bio, kBioInfo, 0, &data);
    if (length >= 0 && data != nullptr) text = from_utf8(std::string_view(data, static_cast<std::size_t>(length)));
  }
  library.BIO_free(bio);
  return text;
}

// The SHA-256 of the certificate's public key, as the pin of IOSWITCH_TLS_PIN.
Text pin_of(const Library& library, const X509* certificate) {
  const X509PublicKey* key = library.X509_get_X509_PUBKEY(certificate);
  const int length = key != nullptr ? library.i2d_X509_PUBKEY(key, nullptr) : -1;
  if (length <= 0) return u"?";
  std::vector<unsigned char> der(static_cast<std::size_t>(length));
  unsigned char* end = der.data();
  library.i2d_X509_PUBKEY(key, &end);
  KeyPin pin{};
  unsigned size = 0;
  if (library.EVP_Digest(der.data(), der.size(), pin.data(), &size, library.EVP_sha256(), nullptr) != 1 ||
      size != pin.size())
    return u"?";
  return from_ascii(pin_text(pin));
}

void trace_certificate(const Library& library, const TraceFunctions& f, const X509* certificate, int number) {
  const Text at = u"TLS: Zertifikat " + decimal(number) + u": ";
  trace(at + u"Inhaber " + printed(library, [&](Bio* bio) {
          return f.X509_NAME_print_ex(bio, f.X509_get_subject_name(certificate), 0, kNameFlags);
        }));
  trace(at + u"Aussteller " + printed(library, [&](Bio* bio) {
          return f.X509_NAME_print_ex(bio, f.X509_get_issuer_name(certificate), 0, kNameFlags);
        }));
  trace(at + u"g\u00FCltig von " +
        printed(library, [&](Bio* bio) { return f.ASN1_TIME_print(bio, f.X509_get0_notBefore(certificate)); }) +
        u" bis " +
        printed(library, [&](Bio* bio) { return f.ASN1_TIME_print(bio, f.X509_get0_notAfter(certificate)); }));
  const int names = f.X509_get_ext_by_NID(certificate, kSubjectAltName, -1);
  trace(at + u"alternative Namen " + (names < 0 ? Text(u"keine") : printed(library, [&](Bio* bio) {
          return f.X509V3_EXT_print(bio, f.X509_get_ext(certificate, names), 0, 0);
        })));
  const PublicKey* key = f.X509_get0_pubkey(certificate);
  trace(at + u"Schl\u00FCssel " + (key == nullptr ? Text(u"?") : text_of(f.EVP_PKEY_get0_type_name(key))) + u" " +
        (key == nullptr ? Text(u"?") : decimal(f.EVP_PKEY_get_bits(key))) + u" Bit, Signatur " +
        text_of(f.OBJ_nid2ln(f.X509_get_signature_nid(certificate))));
  trace(at + u"Pin " + pin_of(library, certificate));
}

}  // namespace

void trace_session(const Ssl* ssl) noexcept {
  try {
    const TraceFunctions* f = functions();
    if (f == nullptr) {
      trace(u"TLS: OpenSSL ohne die Funktionen, die der Trace liest: keine Angaben zur Sitzung");
      return;
    }
    const Library& library = openssl::library();
    static bool named = false;
    if (!named) trace(u"TLS-Bibliothek: " + text_of(f->OpenSSL_version(kVersionText)));
    named = true;
    trace(u"TLS: Protokoll " + text_of(f->SSL_get_version(ssl)) + u", Cipher-Suite " +
          text_of(f->SSL_CIPHER_get_name(f->SSL_get_current_cipher(ssl))));
    const Stack* chain = f->SSL_get_peer_cert_chain(ssl);
    const int count = chain == nullptr ? 0 : f->OPENSSL_sk_num(chain);
    trace(u"TLS: das Ger\u00E4t sandte " + decimal(count) + u" Zertifikat(e)");
    for (int i = 0; i < count; ++i)
      trace_certificate(library, *f, static_cast<const X509*>(f->OPENSSL_sk_value(chain, i)), i + 1);
  } catch (...) {
    // The trace of the session is left out; the handshake goes on.
  }
}

}  // namespace ioswitch::openssl
