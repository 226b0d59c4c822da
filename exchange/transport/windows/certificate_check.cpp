#include "exchange/transport/windows/certificate_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The SSL policy's SECURITY_FLAG_* flags are declared with WinINet's functions.
#include <wininet.h>

#include "common/text.h"
#include "exchange/transport/certificate_rules.h"

namespace ioswitch {

namespace {

// What crypt32 hands out, each released by its own function.
struct EngineFreer {
  void operator()(HCERTCHAINENGINE engine) const { crypt_CertFreeCertificateChainEngine(engine); }
};
struct ChainFreer {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { crypt_CertFreeCertificateChain(chain); }
};
using ChainEngine = std::unique_ptr<void, EngineFreer>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

[[noreturn]] void untrusted() { raise_tls_failure(TlsFailure::kUntrusted); }

// The whole file, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const std::string& path) {
  const Text name = from_utf8(path);
  // Other readers are let in, but the open fails while another program has the file open for
  // writing.
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  // Tells the two ends of the loop apart: the end of the file is a successful read of 0 bytes,
  // while a failed read leaves this false and the part read so far is dropped.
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
  // Success here means only that a chain was built; its faults stand in TrustStatus. The
  // certificate's own store is searched for issuers besides the engine's stores, and the null time
  // means now.
  if (!crypt_CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain))
    untrusted();
  return Chain(chain);
}

constexpr DWORD kTime = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;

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

// The chain's own verdict, read bit by bit (the policy alone does not see every fault on
// every system: Wine's passes a chain that ends at no root), then the SSL policy's without a
// host name: names are the shared rule's to judge (check_chain), never SChannel's. A chain
// anchored at a certificate of the CA file is judged up to it, where a root the file may lack
// counts for nothing; `anchor` is then its position.
ChainVerdict verdict_of(const CERT_CHAIN_CONTEXT& chain, const std::optional<DWORD>& anchor) {
  DWORD errors = chain.TrustStatus.dwErrorStatus;
  if (anchor) {
    constexpr DWORD kBeyondTheAnchor = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                       CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
    errors = 0;
    for (DWORD i = 0; i <= *anchor; ++i) errors |= simple.rgpElement[i]->TrustStatus.dwErrorStatus & ~kBeyondTheAnchor;
  }
  if ((errors & ~kTime) != 0) return ChainVerdict::kUntrusted;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID | (anchor ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0);
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  if (anchor) para.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!crypt_CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, &chain, &para, &status))
    return ChainVerdict::kUntrusted;
  switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK: return (errors & kTime) != 0 ? ChainVerdict::kOutOfDate : ChainVerdict::kTrusted;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING: return ChainVerdict::kOutOfDate;
    default: return ChainVerdict::kUntrusted;
  }
}

}  // namespace

std::string_view der_of(PCCERT_CONTEXT certificate) {
  return {reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded};
}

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
  // Text between the blocks is skipped. The search goes on just after the start of the last begin
  // line, not after its end line: if a block lacks its end line, the text taken runs into the next
  // block, but that next block is still found and tried by itself.
  for (std::size_t begin = pem->find(kBegin); begin != std::string::npos; begin = pem->find(kBegin, begin + 1)) {
    const std::size_t end = pem->find(kEnd, begin);
    if (end == std::string::npos) break;
    const std::string block = pem->substr(begin, end + kEnd.size() - begin);
    DWORD size = 0;
    // This call only asks for the size; the second one decodes. A block that fails at either step
    // is passed over, and the file is refused only when no block at all could be added.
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

KeyPin key_pin(std::string_view public_key_info) {
  KeyPin pin;
  DWORD length = pin.size();
  if (!crypt_CryptHashCertificate2(L"SHA256", 0, nullptr, reinterpret_cast<const BYTE*>(public_key_info.data()),
                                   static_cast<DWORD>(public_key_info.size()), pin.data(), &length) ||
      length != pin.size())
    untrusted();
  return pin;
}

void check_certificate(PCCERT_CONTEXT certificate, const TlsSettings& settings, HCERTSTORE roots) {
  if (pins_decide(der_of(certificate), settings)) return;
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
  // Only a chain with a fault may pass by a certificate of the CA file before its end.
  const std::optional<DWORD> anchor =
      chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR ? std::nullopt : anchor_in(*chain, roots);
  // The simple chain that the engine built, from the server's certificate to its anchor.
  std::vector<std::string_view> built;
  if (chain->cChain > 0)
    for (DWORD i = 0; i < chain->rgpChain[0]->cElement && (!anchor || i <= *anchor); ++i)
      built.push_back(der_of(chain->rgpChain[0]->rgpElement[i]->pCertContext));
  check_chain(built, settings, verdict_of(*chain, anchor));
}

}  // namespace ioswitch
