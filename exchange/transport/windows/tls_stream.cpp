// TLS 1.2 and 1.3 over the connected socket stream with SChannel: the handshake, the check of
// the peer's certificate by hand, then records encrypted and decrypted over the plain stream.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/tls.h"
#include "exchange/transport/windows/certificate_check.h"
#include "exchange/transport/windows/tls_libraries.h"
#include "exchange/transport/windows/tls_trace.h"

namespace ioswitch {

namespace {

using Clock = std::chrono::steady_clock;

// How much of the plain stream one receive asks for.
constexpr std::size_t kReceiveSize = 32 * 1024;

constexpr unsigned long kContextRequests = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

[[noreturn]] void handshake_failed() { raise_tls_failure(TlsFailure::kHandshake); }

struct Credentials {
  CredHandle handle{};
  bool acquired = false;
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() {
    if (acquired) schannel().FreeCredentialsHandle(&handle);
  }
};

// Client credentials without a certificate of their own, checking left to us. TLS 1.2 and 1.3
// where the system has SCH_CREDENTIALS (Windows 10 1809 on); TLS 1.2 alone through the older
// SCHANNEL_CRED elsewhere.
void acquire(Credentials& credentials) {
  constexpr DWORD kFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
  auto* const package = const_cast<wchar_t*>(UNISP_NAME_W);
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
  SCH_CREDENTIALS current{};
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = kFlags;
  current.cTlsParameters = 1;
  current.pTlsParameters = &parameters;
  TimeStamp expiry;
  if (schannel().AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &current, nullptr, nullptr,
                                           &credentials.handle, &expiry) == SEC_E_OK) {
    credentials.acquired = true;
    return;
  }
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.dwFlags = kFlags;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  if (schannel().AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr, nullptr,
                                           &credentials.handle, &expiry) != SEC_E_OK)
    handshake_failed();
  credentials.acquired = true;
}

}  // namespace

// What every connection of the run shares: SChannel's credentials and the CA file's
// certificates, with both libraries loaded.
struct TlsTrust {
  explicit TlsTrust(const TlsSettings& settings) : roots(ca_file_roots(settings.ca_file)) {
    // The certificate check's library is loaded now too, before any connection.
    crypt32_function("CertGetCertificateChain");
    acquire(credentials);
  }
  CertificateStore roots;  // the CA file's, or nothing
  mutable Credentials credentials;
};

std::shared_ptr<const TlsTrust> prepare_tls(const TlsSettings& settings) {
  return std::make_shared<const TlsTrust>(settings);
}

namespace {

// What is left of a wait that ends at `deadline` (none: no limit).
TimeLimit time_left(std::optional<Clock::time_point> deadline) {
  if (!deadline) return kNoTimeLimit;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

std::optional<Clock::time_point> deadline_of(TimeLimit limit) {
  if (!limit) return std::nullopt;
  return Clock::now() + *limit;
}

// The shorter of two limits; nothing when both are none.
TimeLimit shorter(TimeLimit a, TimeLimit b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

struct Context {
  CtxtHandle handle{};
  bool made = false;
  ~Context() {
    if (made) schannel().DeleteSecurityContext(&handle);
  }
};

struct Token {
  SecBuffer buffer{0, SECBUFFER_TOKEN, nullptr};
  ~Token() {
    if (buffer.pvBuffer != nullptr) schannel().FreeContextBuffer(buffer.pvBuffer);
  }
};

struct Certificate {
  PCCERT_CONTEXT context = nullptr;
  ~Certificate() {
    if (context != nullptr) crypt_CertFreeCertificateContext(context);
  }
};

class TlsStream : public Stream {
 public:
  TlsStream(std::unique_ptr<Stream> plain, const TlsTrust& trust, const TlsSettings& settings)
      : plain_(std::move(plain)), trust_(trust) {
    if (!settings.host_is_address) server_name_.assign(settings.host.begin(), settings.host.end());
    if (tracing())
      trace(settings.host_is_address ? u"TLS: kein Servername gesendet (eine Adresse)"
                                     : u"TLS: Servername " + from_ascii(settings.host));
  }
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  void handshake(TlsLimits limits);
  void check(const TlsSettings& settings);

  void send_all(std::string_view bytes) override;
  std::size_t receive(std::span<char> buffer) override;
  bool wait_readable(TimeLimit limit) override;
  bool short_bodies_fail() const override { return true; }

 private:
  // One step of the handshake with the bytes received so far (none for the first step and for
  // the close); sends what it gives to send.
  SECURITY_STATUS step(bool with_input = true);
  // Receives once from the plain stream into incoming_; false when the peer has closed.
  bool receive_more();
  // Decrypts the records in incoming_ until there is text, the peer's close, or too few bytes.
  void decrypt();

  [[noreturn]] void fail() {
    failed_ = true;
    raise_tls_connection_aborted();
  }

  std::unique_ptr<Stream> plain_;
  const TlsTrust& trust_;
  Context context_;
  std::wstring server_name_;  // empty for an address: no server name indication
  SecPkgContext_StreamSizes sizes_{};
  std::string incoming_;  // received, not yet decrypted
  std::string text_;      // decrypted, not yet handed out
  std::size_t text_start_ = 0;
  bool peer_closed_ = false;  // the peer's close_notify came: the data ended in order
  bool cut_off_ = false;      // the TCP connection ended without a close_notify
  bool tls13_ = false;        // the handshake settled on TLS 1.3
  bool established_ = false;  // the handshake has completed
  bool failed_ = false;       // TLS itself failed: nothing more is sent
};

SECURITY_STATUS TlsStream::step(bool with_input) {
  SecBuffer input[2] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                        {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc input_description{SECBUFFER_VERSION, 2, input};
  Token output;
  SecBufferDesc output_description{SECBUFFER_VERSION, 1, &output.buffer};
  unsigned long attributes = 0;
  TimeStamp expiry;
  const bool first = !context_.made;
  with_input = with_input && !first;
  const SECURITY_STATUS status = schannel().InitializeSecurityContextW(
      &trust_.credentials.handle, first ? nullptr : &context_.handle,
      server_name_.empty() ? nullptr : server_name_.data(), kContextRequests, 0, 0,
      with_input ? &input_description : nullptr, 0, &context_.handle, &output_description, &attributes, &expiry);
  context_.made = context_.made || status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                  status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_INCOMPLETE_CREDENTIALS;
  if (status == SEC_E_INCOMPLETE_MESSAGE) return status;
  if (output.buffer.cbBuffer > 0 && output.buffer.pvBuffer != nullptr && !FAILED(status))
    plain_->send_all(std::string_view(static_cast<const char*>(output.buffer.pvBuffer), output.buffer.cbBuffer));
  // What the step did not take stays for the next one (or, after the handshake, for the text).
  if (with_input && status != SEC_I_INCOMPLETE_CREDENTIALS) {
    const std::size_t extra = input[1].BufferType == SECBUFFER_EXTRA ? input[1].cbBuffer : 0;
    incoming_.erase(0, incoming_.size() - extra);
  }
  return status;
}

bool TlsStream::receive_more() {
  const std::size_t held = incoming_.size();
  incoming_.resize(held + kReceiveSize);
  const std::size_t received = plain_->receive(std::span<char>(incoming_.data() + held, kReceiveSize));
  incoming_.resize(held + received);
  return received > 0;
}

void TlsStream::handshake(TlsLimits limits) {
  const auto deadline = deadline_of(limits.handshake);
  bool certificate_asked = false;
  SECURITY_STATUS status = step();
  while (status != SEC_E_OK) {
    if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
      if (status == SEC_E_INCOMPLETE_MESSAGE || incoming_.empty()) {
        // The connect limit bounds the whole handshake, the read limit each of its waits.
        if (!plain_->wait_readable(shorter(time_left(deadline), limits.read))) throw EIdConnectTimeout(kConnectTimeout);
        // A close in the middle of the handshake ends it as a close before the reply does.
        if (!receive_more()) throw EIdConnClosedGracefully(kConnClosedGracefully);
        // What is held starts with a record, whose first byte is its type (20 to 24): text
        // there, as from a server that answers in the clear, is no TLS, whatever follows.
        if (const auto type = static_cast<unsigned char>(incoming_[0]); type < 20 || type > 24) handshake_failed();
      }
    } else if (status == SEC_I_INCOMPLETE_CREDENTIALS && !certificate_asked) {
      // The peer asks for a certificate of ours: the same step again goes on without one.
      certificate_asked = true;
    } else {
      // The peer speaks no TLS, only an older version, or broke the handshake off.
      handshake_failed();
    }
    status = step();
  }
  // The version the handshake settled on, asked again: Wine's SChannel takes SCH_CREDENTIALS
  // but not the versions it disables.
  SecPkgContext_ConnectionInfo connection{};
  if (schannel().QueryContextAttributesW(&context_.handle, SECPKG_ATTR_CONNECTION_INFO, &connection) != SEC_E_OK ||
      (connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0 ||
      schannel().QueryContextAttributesW(&context_.handle, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK)
    handshake_failed();
  tls13_ = (connection.dwProtocol & SP_PROT_TLS1_3_CLIENT) != 0;
  established_ = true;
}

void TlsStream::check(const TlsSettings& settings) {
  Certificate certificate;
  if (schannel().QueryContextAttributesW(&context_.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate.context) !=
          SEC_E_OK ||
      certificate.context == nullptr)
    raise_tls_failure(TlsFailure::kUntrusted);
  if (!tracing()) return check_certificate(certificate.context, settings, trust_.roots.get());
  trace_session(context_.handle, certificate.context, settings);
  try {
    check_certificate(certificate.context, settings, trust_.roots.get());
  } catch (...) {
    trace(u"TLS: abgelehnt");
    throw;
  }
  trace(u"TLS: angenommen");
}

void TlsStream::send_all(std::string_view bytes) {
  std::string record;
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), sizes_.cbMaximumMessage);
    record.resize(sizes_.cbHeader + piece + sizes_.cbTrailer);
    std::memcpy(record.data() + sizes_.cbHeader, bytes.data(), piece);
    SecBuffer buffers[4] = {
        {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<unsigned long>(piece), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
        {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + piece},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    if (schannel().EncryptMessage(&context_.handle, 0, &description, 0) != SEC_E_OK) fail();
    plain_->send_all(std::string_view(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer));
    bytes.remove_prefix(piece);
  }
}

void TlsStream::decrypt() {
  while (text_start_ == text_.size() && !peer_closed_ && !incoming_.empty()) {
    SecBuffer buffers[4] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    // A record of type 21 is an alert in TLS 1.2: the peer's close_notify or a failure, after
    // which it sends nothing more. Wine's SChannel decrypts it as an empty text.
    const bool alert = incoming_[0] == '\x15';
    const SECURITY_STATUS status = schannel().DecryptMessage(&context_.handle, &description, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return;
    if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && alert)) {
      // The end of the stream.
      peer_closed_ = true;
      incoming_.clear();
      return;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) fail();
    // Under TLS 1.2 that is the peer asking for a new handshake, whose certificate would never
    // be checked: refused. TLS 1.3 sends its tickets and key updates that way.
    if (status == SEC_I_RENEGOTIATE && !tls13_) fail();
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0)
        text_.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer), text_start_ = 0;
      if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0)
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
    }
    incoming_ = std::move(extra);
    if (status == SEC_I_RENEGOTIATE) {
      // A message of the handshake after it (a TLS 1.3 ticket or key update): SChannel takes it
      // through the handshake call, with the bytes that follow it.
      const SECURITY_STATUS renewed = step();
      if (renewed != SEC_E_OK && renewed != SEC_E_INCOMPLETE_MESSAGE) fail();
    }
  }
}

std::size_t TlsStream::receive(std::span<char> buffer) {
  for (;;) {
    decrypt();
    if (text_start_ < text_.size()) {
      const std::size_t size = std::min(buffer.size(), text_.size() - text_start_);
      std::memcpy(buffer.data(), text_.data() + text_start_, size);
      text_start_ += size;
      return size;
    }
    if (peer_closed_) return 0;
    // A TCP close without TLS's own closing message may come from anyone on the path.
    if (cut_off_ || !receive_more()) throw EIdConnClosedGracefully(kConnClosedGracefully);
  }
}

// The limit starts anew whenever bytes arrive, as in the clear, whether or not they complete a
// record: a slow but steady device is not cut off.
bool TlsStream::wait_readable(TimeLimit limit) {
  for (;;) {
    decrypt();
    if (text_start_ < text_.size() || peer_closed_ || cut_off_) return true;
    if (!plain_->wait_readable(limit)) return false;
    if (!receive_more()) cut_off_ = true;
  }
}

TlsStream::~TlsStream() {
  // TLS's own closing message after a handshake that completed, as the POSIX stream sends it;
  // a failure here changes nothing.
  if (!established_ || failed_) return;
  try {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer buffer{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc description{SECBUFFER_VERSION, 1, &buffer};
    if (schannel().ApplyControlToken(&context_.handle, &description) != SEC_E_OK) return;
    step(false);
  } catch (...) {
  }
}

}  // namespace

std::unique_ptr<Stream> start_tls(std::unique_ptr<Stream> plain, const TlsTrust& trust, const TlsSettings& settings,
                                  TlsLimits limits) {
  auto stream = std::make_unique<TlsStream>(std::move(plain), trust, settings);
  stream->handshake(limits);
  stream->check(settings);
  return stream;
}

}  // namespace ioswitch
