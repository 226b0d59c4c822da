#include "exchange/transport/windows/certificate_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// SECURITY_FLAG_IGNORE_UNKNOWN_CA, the SSL policy's flag, is declared with WinINet's functions.
#include <wininet.h>

#include "common/ip_address.h"
#include "common/text.h"

namespace ioswitch {

namespace {

// What crypt32 hands out, each released by its own function.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
struct EngineFreer {
  void operator()(HCERTCHAINENGINE engine) const { crypt_CertFreeCertificateChainEngine(engine); }
};
struct ChainFreer {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { crypt_CertFreeCertificateChain(chain); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;
using ChainEngine = std::unique_ptr<void, EngineFreer>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

[[noreturn]] void untrusted() { raise_tls_failure(TlsFailure::kUntrusted); }
[[noreturn]] void name_mismatch(const std::string& host) {
  raise_tls_failure(TlsFailure::kNameMismatch, from_ascii(host));
}

std::wstring wide(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The whole file, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const std::string& path) {
  const Text name = from_utf8(path);
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  bool ok;
  while ((ok = ::ReadFile(handle, buffer, sizeof buffer, &read, nullptr)) && read > 0) bytes.append(buffer, read);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return bytes;
}

// The certificate's chain as the engine builds it, for a server's certificate. Revocation is
// not checked: a house device's certificate names no place to ask.
Chain chain_of(PCCERT_CONTEXT certificate, HCERTCHAINENGINE engine) {
  LPSTR server_use[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = server_use;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!crypt_CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain))
    untrusted();
  return Chain(chain);
}

constexpr DWORD kTime = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;

void check_errors(DWORD errors) {
  if ((errors & ~kTime) != 0) untrusted();
  if ((errors & kTime) != 0) raise_tls_failure(TlsFailure::kExpired);
}

// Where the chain reaches a certificate of the CA file before its end, that certificate is
// its trust anchor, as the file's every certificate is trusted as it stands (an intermediate,
// or the device's own): the position of the first, or nothing.
std::optional<DWORD> anchor_in(const CERT_CHAIN_CONTEXT& chain, HCERTSTORE roots) {
  if (roots == nullptr || chain.cChain == 0) return std::nullopt;
  const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
  for (DWORD i = 0; i < simple.cElement; ++i) {
    const PCCERT_CONTEXT held = crypt_CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                                 simple.rgpElement[i]->pCertContext, nullptr);
    if (held == nullptr) continue;
    crypt_CertFreeCertificateContext(held);
    return i;
  }
  return std::nullopt;
}

// The chain's own verdict, read bit by bit: the policy alone does not see every fault on
// every system (Wine's passes a chain that ends at no root). A chain anchored at a certificate
// of the CA file is judged up to it, where a root the file may lack counts for nothing.
// Returns whether the chain passes only by such an anchor.
bool check_chain_status(const CERT_CHAIN_CONTEXT& chain, HCERTSTORE roots) {
  if (chain.TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR) return false;
  const std::optional<DWORD> anchor = anchor_in(chain, roots);
  if (!anchor) {
    check_errors(chain.TrustStatus.dwErrorStatus);
    return false;
  }
  constexpr DWORD kBeyondTheAnchor = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                     CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
  for (DWORD i = 0; i <= *anchor; ++i)
    check_errors(simple.rgpElement[i]->TrustStatus.dwErrorStatus & ~kBeyondTheAnchor);
  return true;
}

// The SSL policy, with the host name where the host is a name; `anchored`: the chain passed by
// a certificate of the CA file, so the policy does not judge its root.
void check_policy(const CERT_CHAIN_CONTEXT& chain, const TlsSettings& settings, bool anchored) {
  std::wstring name = settings.host_is_address ? std::wstring() : wide(settings.host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = settings.host_is_address ? nullptr : name.data();
  if (anchored) ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  if (anchored) para.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!crypt_CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, &chain, &para, &status)) untrusted();
  switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK: return;
    case CERT_E_CN_NO_MATCH: name_mismatch(settings.host);
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING: raise_tls_failure(TlsFailure::kExpired);
    default: untrusted();
  }
}

// The address's bytes: four for an IPv4 address, sixteen for an IPv6 one.
std::vector<BYTE> address_bytes(const std::string& host) {
  const Text text = from_ascii(host);
  if (const auto v4 = ipv4_address(text)) return std::vector<BYTE>(v4->begin(), v4->end());
  if (const auto v6 = ipv6_address(text)) return std::vector<BYTE>(v6->begin(), v6->end());
  return {};
}

// An address is named by an IP address entry of the subject's alternative names, and by
// nothing else (the policy compares names only).
void check_address_entry(PCCERT_CONTEXT certificate, const std::string& host) {
  const std::vector<BYTE> address = address_bytes(host);
  const CERT_INFO& info = *certificate->pCertInfo;
  const PCERT_EXTENSION extension = crypt_CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  void* decoded = nullptr;
  DWORD size = 0;
  if (address.empty() || extension == nullptr ||
      !crypt_CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                 extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
    name_mismatch(host);
  const LocalMemory names(decoded);
  const auto& entries = *static_cast<const CERT_ALT_NAME_INFO*>(names.get());
  for (DWORD i = 0; i < entries.cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = entries.rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == address.size() &&
        std::equal(address.begin(), address.end(), entry.IPAddress.pbData))
      return;
  }
  name_mismatch(host);
}

}  // namespace

void StoreCloser::operator()(HCERTSTORE store) const { crypt_CertCloseStore(store, 0); }

CertificateStore ca_file_roots(const std::string& ca_file) {
  if (ca_file.empty()) return nullptr;
  const std::optional<std::string> pem = file_bytes(ca_file);
  if (!pem) raise_tls_failure(TlsFailure::kCaFileUnreadable);
  CertificateStore store{crypt_CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr)};
  if (store == nullptr) untrusted();
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t begin = pem->find(kBegin); begin != std::string::npos; begin = pem->find(kBegin, begin + 1)) {
    const std::size_t end = pem->find(kEnd, begin);
    if (end == std::string::npos) break;
    const std::string block = pem->substr(begin, end + kEnd.size() - begin);
    DWORD size = 0;
    if (!crypt_CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                    &size, nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (crypt_CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                   der.data(), &size, nullptr, nullptr) &&
        crypt_CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                               nullptr))
      ++added;
  }
  if (added == 0) raise_tls_failure(TlsFailure::kCaFileEmpty);
  return store;
}

KeyPin key_pin(PCCERT_CONTEXT certificate) {
  void* encoded = nullptr;
  DWORD size = 0;
  if (!crypt_CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &certificate->pCertInfo->SubjectPublicKeyInfo,
                                 CRYPT_ENCODE_ALLOC_FLAG, nullptr, &encoded, &size))
    untrusted();
  const LocalMemory der(encoded);
  KeyPin pin;
  DWORD length = pin.size();
  if (!crypt_CryptHashCertificate2(L"SHA256", 0, nullptr, static_cast<const BYTE*>(der.get()), size, pin.data(),
                                   &length) ||
      length != pin.size())
    untrusted();
  return pin;
}

void check_certificate(PCCERT_CONTEXT certificate, const TlsSettings& settings, HCERTSTORE roots) {
  if (!settings.pins.empty()) {
    const KeyPin found = key_pin(certificate);
    if (std::find(settings.pins.begin(), settings.pins.end(), found) != settings.pins.end()) return;
    raise_tls_failure(TlsFailure::kPinMismatch, from_ascii(pin_text(found)));
  }
  // Without a CA file the system's engine (nullptr), with the system's trusted roots.
  ChainEngine engine;
  if (roots != nullptr) {
    // The layout with the exclusive root and without the later dwExclusiveFlags, which every
    // Windows from 7 on (and Wine) takes.
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    config.hExclusiveRoot = roots;
    // An intermediate of the file may be what links the device's certificate to its anchor.
    config.cAdditionalStore = 1;
    config.rghAdditionalStore = &roots;
    HCERTCHAINENGINE created = nullptr;
    if (!crypt_CertCreateCertificateChainEngine(&config, &created)) untrusted();
    engine.reset(created);
  }
  const Chain chain = chain_of(certificate, engine.get());
  const bool anchored = check_chain_status(*chain, roots);
  check_policy(*chain, settings, anchored);
  if (settings.host_is_address) check_address_entry(certificate, settings.host);
}

}  // namespace ioswitch
