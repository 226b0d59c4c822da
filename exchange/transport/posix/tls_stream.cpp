// start_tls on OpenSSL 3: the TLS engine works on two memory buffers, and the bytes between
// them and the device go over the plain stream, so that its waits, time limits and socket
// errors stay the ones of the clear.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/transport/certificate_rules.h"
#include "exchange/transport/posix/openssl_library.h"
#include "exchange/transport/posix/tls_trace.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

// The context every connection of the run is made from: the trusted certificates read, the
// protocol versions and options set.
struct TlsTrust {
  explicit TlsTrust(const TlsSettings& settings);
  ~TlsTrust() { openssl.SSL_CTX_free(context); }
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  const openssl::Library& openssl;
  SSL_CTX* context = nullptr;
};

TlsTrust::TlsTrust(const TlsSettings& settings) : openssl(openssl::library()) {
  openssl.ERR_clear_error();
  context = openssl.SSL_CTX_new(openssl.TLS_client_method());
  if (context == nullptr) throw std::bad_alloc();
  // TLS 1.2 at least; a higher minimum that the system sets (openssl.cnf's MinProtocol) stays.
  // No minimum reads as 0, which is lower.
  const long minimum = openssl.SSL_CTX_ctrl(context, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
  if (minimum < TLS1_2_VERSION &&
      openssl.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1)
    throw std::bad_alloc();
  // A certificate that a renegotiation would bring later is never checked: none is made.
  openssl.SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  // With pins the system's trusted certificates play no part, and reading them is most of a
  // handshake's work: they are read only where the chain decides. A CA file is always read,
  // so that a bad one stops the run whatever else is set.
  const bool trusted = !settings.ca_file.empty()
                           ? openssl.SSL_CTX_load_verify_locations(context, settings.ca_file.c_str(), nullptr) == 1
                           : !settings.pins.empty() || openssl.SSL_CTX_set_default_verify_paths(context) == 1;
  if (!trusted && !settings.ca_file.empty()) {
    openssl.SSL_CTX_free(context);
    raise_tls_failure(::access(settings.ca_file.c_str(), R_OK) == 0 ? TlsFailure::kCaFileEmpty
                                                                    : TlsFailure::kCaFileUnreadable);
  }
  // Every certificate of the CA file is trusted as it stands, an intermediate or the device's
  // own as well as a root: a chain that reaches any of them passes.
  X509_VERIFY_PARAM* check = openssl.SSL_CTX_get0_param(context);
  if (!settings.ca_file.empty() &&
      (check == nullptr || openssl.X509_VERIFY_PARAM_set_flags(check, X509_V_FLAG_PARTIAL_CHAIN) != 1)) {
    openssl.SSL_CTX_free(context);
    throw std::bad_alloc();
  }
}

std::shared_ptr<const TlsTrust> prepare_tls(const TlsSettings& settings) {
  return std::make_shared<const TlsTrust>(settings);
}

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

// The shorter of two limits; nothing when both are none.
TimeLimit shorter(TimeLimit a, TimeLimit b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

class TlsStream : public Stream {
 public:
  TlsStream(std::unique_ptr<Stream> plain, const TlsTrust& trust, const TlsSettings& settings)
      : openssl_(trust.openssl), plain_(std::move(plain)), block_(kReceiveBlock) {
    openssl_.ERR_clear_error();
    ssl_ = openssl_.SSL_new(trust.context);
    if (ssl_ == nullptr) throw std::bad_alloc();
    incoming_ = openssl_.BIO_new(openssl_.BIO_s_mem());
    outgoing_ = openssl_.BIO_new(openssl_.BIO_s_mem());
    if (incoming_ == nullptr || outgoing_ == nullptr) {
      if (incoming_ != nullptr) openssl_.BIO_free(incoming_);
      if (outgoing_ != nullptr) openssl_.BIO_free(outgoing_);
      openssl_.SSL_free(ssl_);
      throw std::bad_alloc();
    }
    // An empty incoming buffer means "wait for more", never the end of the data.
    openssl_.BIO_ctrl(incoming_, BIO_C_SET_BUF_MEM_EOF_RETURN, -1, nullptr);
    openssl_.SSL_set_bio(ssl_, incoming_, outgoing_);
    // The certificate is judged after the handshake, by the pins or by the chain's result.
    openssl_.SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
    // Each step that sets up a check must take: a check without its name would pass any
    // certificate that a trusted authority signed.
    X509_VERIFY_PARAM* check = openssl_.SSL_get0_param(ssl_);
    bool set_up = check != nullptr;
    if (set_up && settings.host_is_address) {
      set_up = openssl_.X509_VERIFY_PARAM_set1_ip_asc(check, settings.host.c_str()) == 1;
    } else if (set_up) {
      // A name is read from the subject's alternative names alone, never from its CN.
      openssl_.X509_VERIFY_PARAM_set_hostflags(
          check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
      set_up = openssl_.X509_VERIFY_PARAM_set1_host(check, settings.host.c_str(), settings.host.size()) == 1 &&
               openssl_.SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                 const_cast<char*>(settings.host.c_str())) == 1;
    }
    if (!set_up) {
      openssl_.SSL_free(ssl_);
      raise_tls_failure(TlsFailure::kNameMismatch, from_ascii(settings.host));
    }
    if (tracing())
      trace_made([&] {
        return settings.host_is_address ? Text(u"TLS: kein Servername gesendet (eine Adresse)")
                                        : u"TLS: Servername " + from_ascii(settings.host);
      });
  }

  ~TlsStream() override {
    // TLS's own closing message after a handshake that completed, as the Windows stream sends
    // it; a failure here changes nothing.
    if (established_ && !failed_) {
      try {
        openssl_.SSL_shutdown(ssl_);
        send_outgoing();
      } catch (...) {
      }
    }
    openssl_.SSL_free(ssl_);
  }
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  void handshake(TlsLimits limits, const TlsSettings& settings) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      openssl_.ERR_clear_error();
      const int result = openssl_.SSL_connect(ssl_);
      const int error = result == 1 ? 0 : openssl_.SSL_get_error(ssl_, result);
      if (result != 1 && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        failed_ = true;
        raise_tls_failure(TlsFailure::kHandshake);
      }
      send_outgoing();
      if (result == 1) break;
      // The connect limit bounds the whole handshake, the read limit each of its waits.
      if (!plain_->wait_readable(shorter(left_of(limits.handshake, start), limits.read)))
        throw EIdConnectTimeout(kConnectTimeout);
      if (!receive_incoming()) throw EIdConnClosedGracefully(kConnClosedGracefully);
    }
    established_ = true;
    if (tracing()) trace_session(ssl_);
    check_certificate(settings);
  }

  void send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
      openssl_.ERR_clear_error();
      const int written = openssl_.SSL_write(ssl_, bytes.data(), size);
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        send_outgoing();
        continue;
      }
      const int error = openssl_.SSL_get_error(ssl_, written);
      send_outgoing();
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) fail();
      if (error == SSL_ERROR_WANT_READ && !receive_incoming()) throw EIdConnClosedGracefully(kConnClosedGracefully);
    }
  }

  std::size_t receive(std::span<char> buffer) override {
    for (;;) {
      const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
      openssl_.ERR_clear_error();
      const int got = openssl_.SSL_read(ssl_, buffer.data(), size);
      if (got > 0) return static_cast<std::size_t>(got);
      const int error = openssl_.SSL_get_error(ssl_, got);
      // A key update or a ticket may ask for an answer.
      send_outgoing();
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) fail();
      // Only TLS's own closing message (close_notify, above) ends the data in order: a TCP
      // close without it may come from anyone on the path, cutting the reply short.
      if (error == SSL_ERROR_WANT_READ && !receive_incoming()) throw EIdConnClosedGracefully(kConnClosedGracefully);
    }
  }

  bool short_bodies_fail() const override { return true; }

  // Readable once decrypted data, the end of the data or a failure is at hand. The limit
  // starts anew whenever bytes arrive, as in the clear, whether or not they complete a record:
  // a slow but steady device is not cut off.
  bool wait_readable(TimeLimit limit) override {
    for (;;) {
      if (closed_ || openssl_.SSL_pending(ssl_) > 0) return true;
      char probe;
      openssl_.ERR_clear_error();
      const int got = openssl_.SSL_peek(ssl_, &probe, 1);
      if (got > 0) return true;
      const int error = openssl_.SSL_get_error(ssl_, got);
      send_outgoing();
      if (error != SSL_ERROR_WANT_READ) return true;
      if (!plain_->wait_readable(limit)) return false;
      if (!receive_incoming()) closed_ = true;
    }
  }

 private:
  [[noreturn]] void fail() {
    failed_ = true;
    raise_tls_connection_aborted();
  }

  // Hands what the engine wrote to the device.
  void send_outgoing() {
    while (openssl_.BIO_ctrl_pending(outgoing_) > 0) {
      const int got = openssl_.BIO_read(outgoing_, block_.data(), static_cast<int>(block_.size()));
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
    if (openssl_.BIO_write(incoming_, block_.data(), static_cast<int>(got)) != static_cast<int>(got))
      throw std::bad_alloc();
    return true;
  }

  // The pins, or OpenSSL's verdict on the chain and the rules that every system applies.
  void check_certificate(const TlsSettings& settings) {
    X509* certificate = openssl_.SSL_get1_peer_certificate(ssl_);
    if (certificate == nullptr) raise_tls_failure(TlsFailure::kUntrusted);
    std::string leaf;
    try {
      leaf = der_of(openssl_, certificate);
    } catch (...) {
      openssl_.X509_free(certificate);
      throw;
    }
    openssl_.X509_free(certificate);
    if (!settings.pins.empty() && tracing())
      trace_made([&] {
        const KeyPin pin = certificate_pin(leaf);
        const auto match = std::find(settings.pins.begin(), settings.pins.end(), pin);
        return match != settings.pins.end()
                   ? u"TLS: entschieden durch Pin " + decimal(match - settings.pins.begin() + 1) + u" von " +
                         decimal(static_cast<std::int64_t>(settings.pins.size())) + u": angenommen"
                   : Text(u"TLS: entschieden durch die Pins: keiner passt, abgelehnt");
      });
    if (pins_decide(leaf, settings)) return;
    const long result = openssl_.SSL_get_verify_result(ssl_);
    ChainVerdict verdict = ChainVerdict::kUntrusted;
    switch (result) {
      case X509_V_OK: verdict = ChainVerdict::kTrusted; break;
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID: verdict = ChainVerdict::kOutOfDate; break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH: verdict = ChainVerdict::kNameRefused; break;
      default: break;
    }
    // The trace's line of the rule that decided, and its verdict.
    const auto decided = [&](TextView verdict_text) {
      return u"TLS: entschieden durch " +
             Text(settings.ca_file.empty() ? u"die vertrauensw\u00FCrdigen Zertifikate des Systems" : u"die CA-Datei") +
             u", den Namen und die Daten: " + Text(verdict_text);
    };
    try {
      // The chain as OpenSSL built it, from the server's certificate to the trust anchor.
      std::vector<std::string> built;
      if (const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(openssl_.SSL_get0_verified_chain(ssl_));
          chain != nullptr)
        for (int i = 0; i < openssl_.OPENSSL_sk_num(chain); ++i)
          built.push_back(der_of(openssl_, static_cast<const X509*>(openssl_.OPENSSL_sk_value(chain, i))));
      check_chain(std::vector<std::string_view>(built.begin(), built.end()), settings, verdict);
    } catch (...) {
      if (tracing())
        trace_made([&] {
          return decided(u"abgelehnt") +
                 (result == X509_V_OK ? Text() : u" (Pr\u00FCfergebnis " + decimal(result) + u")");
        });
      throw;
    }
    if (tracing()) trace_made([&] { return decided(u"angenommen"); });
  }

  const Library& openssl_;
  std::unique_ptr<Stream> plain_;
  std::vector<char> block_;
  SSL* ssl_ = nullptr;
  BIO* incoming_ = nullptr;   // owned by ssl_ once set
  BIO* outgoing_ = nullptr;   // owned by ssl_ once set
  bool closed_ = false;       // the device has closed the connection
  bool established_ = false;  // the handshake has completed
  bool failed_ = false;       // TLS itself failed: nothing more is sent
};

}  // namespace

KeyPin key_pin(std::string_view public_key_info) {
  const Library& openssl = library();
  KeyPin pin{};
  unsigned size = 0;
  if (openssl.EVP_Digest(public_key_info.data(), public_key_info.size(), pin.data(), &size, openssl.EVP_sha256(),
                         nullptr) != 1 ||
      size != pin.size())
    raise_tls_failure(TlsFailure::kUntrusted);
  return pin;
}

std::unique_ptr<Stream> start_tls(std::unique_ptr<Stream> plain, const TlsTrust& trust, const TlsSettings& settings,
                                  TlsLimits limits) {
  auto stream = std::make_unique<TlsStream>(std::move(plain), trust, settings);
  stream->handshake(limits, settings);
  return stream;
}

}  // namespace ioswitch
