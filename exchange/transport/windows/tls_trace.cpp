/*
 * Turns the state of a finished TLS handshake into German trace lines. trace_session drives it:
 * the library's name, then protocol and cipher suite, then the device's certificate and the others
 * from its store through trace_certificate, and last the deciding rule through trace_rule. The
 * helpers above them each turn one CryptoAPI or SChannel value into text, several answering "?"
 * where it cannot be read. trace_session returns nothing and lets no exception out, so a failed
 * trace costs only lines of the trace.
 */
#include "exchange/transport/windows/tls_trace.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/transport/certificate_rules.h"
#include "exchange/transport/windows/certificate_check.h"

namespace ioswitch {

namespace {

// crypt32's functions that only the trace needs, each looked up at its first call.
#define IOSWITCH_TRACE_CRYPT32(name) IOSWITCH_RUN_TIME_FUNCTION(trace_crypt_, name, crypt32_function)
IOSWITCH_TRACE_CRYPT32(CertEnumCertificatesInStore)
IOSWITCH_TRACE_CRYPT32(CertNameToStrW)
IOSWITCH_TRACE_CRYPT32(CertDuplicateCertificateContext)
IOSWITCH_TRACE_CRYPT32(CertGetPublicKeyLength)
IOSWITCH_TRACE_CRYPT32(CryptFindOIDInfo)
IOSWITCH_TRACE_CRYPT32(CertFindExtension)
IOSWITCH_TRACE_CRYPT32(CryptDecodeObjectEx)
#undef IOSWITCH_TRACE_CRYPT32

Text wide_text(const wchar_t* text) { return Text(reinterpret_cast<const char16_t*>(text)); }

// Asks for the length first, with no buffer, then fills a buffer of that size. The length counts
// the closing null, which wide_text drops by reading only up to it.
Text name_text(CERT_NAME_BLOB& name) {
  // The reverse flag turns the order of the name's parts round: one encoded as C, O, CN reads CN,
  // O, C.
  constexpr DWORD kForm = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
  const DWORD length = trace_crypt_CertNameToStrW(X509_ASN_ENCODING, &name, kForm, nullptr, 0);
  std::wstring text(length, L'\0');
  trace_crypt_CertNameToStrW(X509_ASN_ENCODING, &name, kForm, text.data(), length);
  return wide_text(text.c_str());
}

Text time_text(const FILETIME& time) {
  SYSTEMTIME utc{};
  // A FILETIME in a certificate is UTC already, so no time zone is applied.
  if (!::FileTimeToSystemTime(&time, &utc)) return u"?";
  const auto two = [](int n) { return (n < 10 ? u"0" : u"") + decimal(n); };
  return decimal(utc.wYear) + u"-" + two(utc.wMonth) + u"-" + two(utc.wDay) + u" " + two(utc.wHour) + u":" +
         two(utc.wMinute) + u":" + two(utc.wSecond) + u" UTC";
}

// The DNS names and addresses of the subject's alternative names, as "DNS:name, IP Address:..."
Text alternative_names(const CERT_INFO& info) {
  // The result points into info's own extension array and is not freed.
  const PCERT_EXTENSION extension =
      trace_crypt_CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  if (extension == nullptr) return u"keine";
  void* decoded = nullptr;
  DWORD size = 0;
  // CRYPT_DECODE_ALLOC_FLAG lets the system allocate the result, which LocalFree releases below.
  if (!trace_crypt_CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                       extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
    return u"?";
  const auto& entries = *static_cast<const CERT_ALT_NAME_INFO*>(decoded);
  Text names;
  for (DWORD i = 0; i < entries.cAltEntry; ++i) {
    // The entry's pointers lead into the decoded block, so its text has to be copied into names
    // before that block is freed.
    const CERT_ALT_NAME_ENTRY& entry = entries.rgAltEntry[i];
    if (!names.empty()) names += u", ";
    // Only addresses of 4 bytes (IPv4) or 16 bytes (IPv6) reach address_text. Other entries show
    // their kind's number: a mail address gives "(Art 2)".
    if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) names += u"DNS:" + wide_text(entry.pwszDNSName);
    else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
             (entry.IPAddress.cbData == 4 || entry.IPAddress.cbData == 16))
      names += u"IP Address:" + address_text(entry.IPAddress.cbData == 16, entry.IPAddress.pbData);
    else names += u"(Art " + decimal(entry.dwAltNameChoice) + u")";
  }
  ::LocalFree(decoded);
  return names;
}

// The key's type, where the system has no name for it, by the identifiers in use.
Text key_type(const char* oid) {
  // The view makes the comparisons below go by content, not by pointer.
  const std::string_view id(oid);
  if (id == szOID_RSA_RSA) return u"RSA";
  if (id == szOID_ECC_PUBLIC_KEY) return u"EC";
  return {};
}

// The key's size; for an elliptic curve key, where the system gives none, from its point.
DWORD key_bits(CERT_PUBLIC_KEY_INFO& key) {
  const DWORD bits = trace_crypt_CertGetPublicKeyLength(X509_ASN_ENCODING, &key);
  // The system's answer stands unless it is 0 for an elliptic curve key. The lower limit on cbData
  // also keeps the unsigned subtraction below from wrapping on an empty key.
  if (bits != 0 || std::string_view(key.Algorithm.pszObjId) != szOID_ECC_PUBLIC_KEY || key.PublicKey.cbData < 3)
    return bits;
  // An uncompressed point is one lead byte and two coordinates of equal length: 65 bytes give (65
  // - 1) / 2 * 8 = 256 bits.
  return (key.PublicKey.cbData - 1) / 2 * 8;
}

// The system's name of an algorithm, else its object identifier.
Text algorithm_text(const char* oid, DWORD group) {
  // The cast is needed because the key parameter is a plain void*. The entry found belongs to the
  // system and is not freed.
  const PCCRYPT_OID_INFO found = trace_crypt_CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, const_cast<char*>(oid), group);
  return found != nullptr && found->pwszName != nullptr ? wide_text(found->pwszName) : from_ascii(oid);
}

// The certificate's pin, as the stream compares it with IOSWITCH_TLS_PIN; "?" where its key
// cannot be read.
Text pin_of(PCCERT_CONTEXT certificate) {
  // Only an Exception becomes "?"; anything else, such as a lack of memory, passes on to the
  // caller.
  try {
    return from_ascii(pin_text(certificate_pin(der_of(certificate))));
  } catch (const Exception&) {
    return u"?";
  }
}

void trace_certificate(PCCERT_CONTEXT certificate, int number) {
  CERT_INFO& info = *certificate->pCertInfo;
  const Text at = u"TLS: Zertifikat " + decimal(number) + u": ";
  trace(at + u"Inhaber " + name_text(info.Subject));
  trace(at + u"Aussteller " + name_text(info.Issuer));
  trace(at + u"g\u00FCltig von " + time_text(info.NotBefore) + u" bis " + time_text(info.NotAfter));
  trace(at + u"alternative Namen " + alternative_names(info));
  // The short names go first; an identifier other than these two is looked up in the system by
  // algorithm_text.
  const Text known = key_type(info.SubjectPublicKeyInfo.Algorithm.pszObjId);
  trace(at + u"Schl\u00FCssel " +
        (known.empty() ? algorithm_text(info.SubjectPublicKeyInfo.Algorithm.pszObjId, CRYPT_PUBKEY_ALG_OID_GROUP_ID)
                       : known) +
        u" " + decimal(key_bits(info.SubjectPublicKeyInfo)) + u" Bit, Signatur " +
        algorithm_text(info.SignatureAlgorithm.pszObjId, CRYPT_SIGN_ALG_OID_GROUP_ID));
  trace(at + u"Pin " + pin_of(certificate));
}

bool same_certificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  // Equal lengths are checked first, since std::equal reads as many bytes from b as a has.
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

Text hex(DWORD value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text out(u"0x");
  // Writes the low 16 bits as four digits, highest first: 0x1A2B is shifted by 12, 8, 4 and 0 and
  // gives 1, A, 2, B. Higher bits are dropped.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
  return out;
}

void trace_protocol(CtxtHandle& context) {
  // Zeroed, so that after a failed query the fallback text below shows zeros instead of stray
  // memory.
  SecPkgContext_ConnectionInfo connection{};
  Text protocol = u"?";
  if (schannel().QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &connection) == SEC_E_OK)
    protocol = (connection.dwProtocol & SP_PROT_TLS1_3_CLIENT) != 0   ? u"TLS 1.3"
               : (connection.dwProtocol & SP_PROT_TLS1_2_CLIENT) != 0 ? u"TLS 1.2"
                                                                      : u"?";
  SecPkgContext_CipherInfo cipher{};
  Text suite;
  if (schannel().QueryContextAttributesW(&context, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK &&
      cipher.szCipherSuite[0] != 0)
    suite = wide_text(cipher.szCipherSuite);
  else
    suite = u"Verschl\u00FCsselung " + hex(connection.aiCipher) + u" (" + decimal(connection.dwCipherStrength) +
            u" Bit), Hash " + hex(connection.aiHash) + u", Schl\u00FCsseltausch " + hex(connection.aiExch) +
            u" (ALG_ID)";
  trace(u"TLS: Protokoll " + protocol + u", Cipher-Suite " + suite);
}

void trace_rule(PCCERT_CONTEXT certificate, const TlsSettings& settings) {
  // Pins take precedence in this report: with any set, neither the CA file nor the system's
  // certificates are named.
  if (settings.pins.empty()) {
    trace(settings.ca_file.empty()
              ? u"TLS: entschieden durch die vertrauensw\u00FCrdigen Zertifikate des Systems, den Namen und die Daten"
              : u"TLS: entschieden durch die CA-Datei, den Namen und die Daten");
    return;
  }
  const KeyPin pin = certificate_pin(der_of(certificate));
  const auto match = std::find(settings.pins.begin(), settings.pins.end(), pin);
  // Positions count from one, so a match on the second of three pins reads "Pin 2 von 3". A pin
  // listed twice is reported at its first place.
  trace(match != settings.pins.end() ? u"TLS: entschieden durch Pin " + decimal(match - settings.pins.begin() + 1) +
                                           u" von " + decimal(static_cast<std::int64_t>(settings.pins.size()))
                                     : Text(u"TLS: entschieden durch die Pins: keiner passt"));
}

}  // namespace

void trace_session(CtxtHandle& context, PCCERT_CONTEXT certificate, const TlsSettings& settings) noexcept {
  try {
    static bool named = false;
    if (!named) trace(u"TLS-Bibliothek: SChannel");
    // Set only after the line is written, so a trace that throws is tried again in the next
    // session.
    named = true;
    trace_protocol(context);
    // The device's certificate first, then the others it sent, which the system keeps in the
    // certificate's store.
    // Each copy is released however the trace ends, a lack of memory included.
    struct Release {
      void operator()(PCCERT_CONTEXT copy) const noexcept { crypt_CertFreeCertificateContext(copy); }
    };
    std::vector<std::unique_ptr<const CERT_CONTEXT, Release>> others;
    // Each step releases the context passed to it, so next is valid only until the following call.
    // Leaving the loop early would leave that release to this code.
    for (PCCERT_CONTEXT next = trace_crypt_CertEnumCertificatesInStore(certificate->hCertStore, nullptr);
         next != nullptr; next = trace_crypt_CertEnumCertificatesInStore(certificate->hCertStore, next)) {
      // The store can hold the device's own certificate too; it is traced separately as number 1.
      // Skipping it leaks nothing, as the next step releases it.
      if (same_certificate(next, certificate)) continue;
      // The duplicate holds its own reference and so outlives the enumeration step that releases
      // next.
      std::unique_ptr<const CERT_CONTEXT, Release> copy(trace_crypt_CertDuplicateCertificateContext(next));
      try {
        others.push_back(std::move(copy));
      } catch (...) {
        // The enumeration's own context, which the next step would have released.
        crypt_CertFreeCertificateContext(next);
        throw;
      }
    }
    // The one added is the device's own certificate, which is kept out of others.
    trace(u"TLS: das Ger\u00E4t sandte " + decimal(static_cast<std::int64_t>(others.size() + 1)) + u" Zertifikat(e)");
    trace_certificate(certificate, 1);
    for (std::size_t i = 0; i < others.size(); ++i) {
      // A failure here costs only the remaining lines of this certificate; the others and the rule
      // still follow.
      try {
        // Number 1 is taken by the device's certificate, so others[0] is number 2.
        trace_certificate(others[i].get(), static_cast<int>(i + 2));
      } catch (...) {
      }
    }
    trace_rule(certificate, settings);
  } catch (...) {
    // The trace of the session is left out; the handshake goes on.
  }
}

}  // namespace ioswitch
