// start_tls on OpenSSL 3: the TLS engine works on two memory buffers, and the bytes between
// them and the device go over the plain stream, so that its waits, time limits and socket
// errors stay the ones of the clear.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

#include "common/failures.h"
#include "exchange/transport/certificate_rules.h"
#include "exchange/transport/posix/openssl_library.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

namespace {

using namespace openssl;
using Clock = std::chrono::steady_clock;

// The most taken from the plain stream at once: a few records.
constexpr std::size_t kReceiveBlock = 64 * 1024;

// The time left of a limit that began at `start`; nothing for no limit.
TimeLimit left_of(TimeLimit limit, Clock::time_point start) {
  if (!limit) return kNoTimeLimit;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return std::max(std::chrono::milliseconds(0), *limit - spent);
}

class TlsStream : public Stream {
 public:
  TlsStream(std::unique_ptr<Stream> plain, const TlsSettings& settings)
      : f_(library()), plain_(std::move(plain)), block_(kReceiveBlock) {
    f_.ERR_clear_error();
    SslContext* context = f_.SSL_CTX_new(f_.TLS_client_method());
    if (context == nullptr) throw std::bad_alloc();
    f_.SSL_CTX_ctrl(context, kCtrlSetMinProtoVersion, kTls12Version, nullptr);
    // With pins the system's trusted certificates play no part, and reading them is most of a
    // handshake's work: they are read only where the chain decides. A CA file is always read,
    // so that a bad one stops the run whatever else is set.
    const bool trusted = !settings.ca_file.empty()
                             ? f_.SSL_CTX_load_verify_locations(context, settings.ca_file.c_str(), nullptr) == 1
                             : !settings.pins.empty() || f_.SSL_CTX_set_default_verify_paths(context) == 1;
    if (!trusted && !settings.ca_file.empty()) {
      f_.SSL_CTX_free(context);
      raise_tls_failure(::access(settings.ca_file.c_str(), R_OK) == 0 ? TlsFailure::kCaFileEmpty
                                                                      : TlsFailure::kCaFileUnreadable);
    }
    ssl_ = f_.SSL_new(context);
    // The connection holds its own reference to the context.
    f_.SSL_CTX_free(context);
    if (ssl_ == nullptr) throw std::bad_alloc();
    incoming_ = f_.BIO_new(f_.BIO_s_mem());
    outgoing_ = f_.BIO_new(f_.BIO_s_mem());
    if (incoming_ == nullptr || outgoing_ == nullptr) {
      if (incoming_ != nullptr) f_.BIO_free(incoming_);
      if (outgoing_ != nullptr) f_.BIO_free(outgoing_);
      f_.SSL_free(ssl_);
      throw std::bad_alloc();
    }
    // An empty incoming buffer means "wait for more", never the end of the data.
    f_.BIO_ctrl(incoming_, kBioSetMemEofReturn, -1, nullptr);
    f_.SSL_set_bio(ssl_, incoming_, outgoing_);
    // The certificate is judged after the handshake, by the pins or by the chain's result.
    f_.SSL_set_verify(ssl_, kVerifyNone, nullptr);
    X509VerifyParam* check = f_.SSL_get0_param(ssl_);
    if (settings.host_is_address) {
      f_.X509_VERIFY_PARAM_set1_ip_asc(check, settings.host.c_str());
    } else {
      // A name is read from the subject's alternative names alone, never from its CN.
      f_.X509_VERIFY_PARAM_set_hostflags(check, kNoPartialWildcards | kNeverCheckSubject);
      f_.X509_VERIFY_PARAM_set1_host(check, settings.host.c_str(), settings.host.size());
      f_.SSL_ctrl(ssl_, kCtrlSetTlsextHostname, kNameTypeHostName, const_cast<char*>(settings.host.c_str()));
    }
  }

  ~TlsStream() override { f_.SSL_free(ssl_); }
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  void handshake(TimeLimit limit, const TlsSettings& settings) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      f_.ERR_clear_error();
      const int result = f_.SSL_connect(ssl_);
      const int error = result == 1 ? 0 : f_.SSL_get_error(ssl_, result);
      if (result != 1 && error != kErrorWantRead && error != kErrorWantWrite) raise_tls_failure(TlsFailure::kHandshake);
      send_outgoing();
      if (result == 1) break;
      if (!plain_->wait_readable(left_of(limit, start))) throw EIdConnectTimeout(kConnectTimeout);
      if (!receive_incoming()) throw EIdConnClosedGracefully(kConnClosedGracefully);
    }
    check_certificate(settings);
  }

  void send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
      f_.ERR_clear_error();
      const int written = f_.SSL_write(ssl_, bytes.data(), size);
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        send_outgoing();
        continue;
      }
      const int error = f_.SSL_get_error(ssl_, written);
      send_outgoing();
      if (error != kErrorWantRead && error != kErrorWantWrite) raise_tls_failure(TlsFailure::kHandshake);
      if (error == kErrorWantRead && !receive_incoming()) throw EIdConnClosedGracefully(kConnClosedGracefully);
    }
  }

  std::size_t receive(std::span<char> buffer) override {
    for (;;) {
      const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
      f_.ERR_clear_error();
      const int got = f_.SSL_read(ssl_, buffer.data(), size);
      if (got > 0) return static_cast<std::size_t>(got);
      const int error = f_.SSL_get_error(ssl_, got);
      // A key update or a ticket may ask for an answer.
      send_outgoing();
      if (error == kErrorZeroReturn) return 0;
      if (error != kErrorWantRead && error != kErrorWantWrite) raise_tls_failure(TlsFailure::kHandshake);
      // A device that closes without TLS's own closing message ends the data as in the clear.
      if (error == kErrorWantRead && !receive_incoming()) return 0;
    }
  }

  // Readable once decrypted data, the end of the data or a failure is at hand: a record that
  // has only begun to arrive does not count, so the limit bounds the whole wait.
  bool wait_readable(TimeLimit limit) override {
    const Clock::time_point start = Clock::now();
    for (;;) {
      if (closed_ || f_.SSL_pending(ssl_) > 0) return true;
      char probe;
      f_.ERR_clear_error();
      const int got = f_.SSL_peek(ssl_, &probe, 1);
      if (got > 0) return true;
      const int error = f_.SSL_get_error(ssl_, got);
      send_outgoing();
      if (error != kErrorWantRead) return true;
      if (!plain_->wait_readable(left_of(limit, start))) return false;
      if (!receive_incoming()) closed_ = true;
    }
  }

 private:
  // Hands what the engine wrote to the device.
  void send_outgoing() {
    while (f_.BIO_ctrl_pending(outgoing_) > 0) {
      const int got = f_.BIO_read(outgoing_, block_.data(), static_cast<int>(block_.size()));
      if (got <= 0) break;
      plain_->send_all(std::string_view(block_.data(), static_cast<std::size_t>(got)));
    }
  }

  // Gives the engine what the device sent; false when the device has closed the connection.
  bool receive_incoming() {
    if (closed_) return false;
    const std::size_t got = plain_->receive(block_);
    if (got == 0) {
      closed_ = true;
      return false;
    }
    if (f_.BIO_write(incoming_, block_.data(), static_cast<int>(got)) != static_cast<int>(got)) throw std::bad_alloc();
    return true;
  }

  // The certificate in its DER form.
  std::string der_of(const X509* certificate) {
    const int length = f_.i2d_X509(certificate, nullptr);
    if (length <= 0) raise_tls_failure(TlsFailure::kUntrusted);
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* end = reinterpret_cast<unsigned char*>(der.data());
    if (f_.i2d_X509(certificate, &end) != length) raise_tls_failure(TlsFailure::kUntrusted);
    return der;
  }

  // The pins, or OpenSSL's verdict on the chain and the rules that every system applies.
  void check_certificate(const TlsSettings& settings) {
    X509* certificate = f_.SSL_get1_peer_certificate(ssl_);
    if (certificate == nullptr) raise_tls_failure(TlsFailure::kUntrusted);
    std::string leaf;
    try {
      leaf = der_of(certificate);
    } catch (...) {
      f_.X509_free(certificate);
      throw;
    }
    f_.X509_free(certificate);
    if (pins_decide(leaf, settings)) return;
    ChainVerdict verdict = ChainVerdict::kUntrusted;
    switch (f_.SSL_get_verify_result(ssl_)) {
      case kVerifyOk: verdict = ChainVerdict::kTrusted; break;
      case kCertHasExpired:
      case kCertNotYetValid: verdict = ChainVerdict::kOutOfDate; break;
      case kHostnameMismatch:
      case kIpAddressMismatch: verdict = ChainVerdict::kNameRefused; break;
      default: break;
    }
    // The chain as OpenSSL built it, from the server's certificate to the trust anchor.
    std::vector<std::string> built;
    if (const X509Stack* chain = f_.SSL_get0_verified_chain(ssl_); chain != nullptr)
      for (int i = 0; i < f_.OPENSSL_sk_num(chain); ++i)
        built.push_back(der_of(static_cast<const X509*>(f_.OPENSSL_sk_value(chain, i))));
    check_chain(std::vector<std::string_view>(built.begin(), built.end()), settings, verdict);
  }

  const Library& f_;
  std::unique_ptr<Stream> plain_;
  std::vector<char> block_;
  Ssl* ssl_ = nullptr;
  Bio* incoming_ = nullptr;  // owned by ssl_ once set
  Bio* outgoing_ = nullptr;  // owned by ssl_ once set
  bool closed_ = false;      // the device has closed the connection
};

}  // namespace

KeyPin key_pin(std::string_view public_key_info) {
  const Library& f = library();
  KeyPin pin{};
  unsigned size = 0;
  if (f.EVP_Digest(public_key_info.data(), public_key_info.size(), pin.data(), &size, f.EVP_sha256(), nullptr) != 1 ||
      size != pin.size())
    raise_tls_failure(TlsFailure::kUntrusted);
  return pin;
}

std::unique_ptr<Stream> start_tls(std::unique_ptr<Stream> plain, const TlsSettings& settings, TimeLimit limit) {
  auto stream = std::make_unique<TlsStream>(std::move(plain), settings);
  stream->handshake(limit, settings);
  return stream;
}

}  // namespace ioswitch
