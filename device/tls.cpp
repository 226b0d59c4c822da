#include "device/tls.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ioswitch::device {

namespace {

[[noreturn]] void fail(const std::string& what) {
  char reason[256] = "";
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  throw std::runtime_error(what + ": " + reason);
}

// A fresh key and a certificate for the loopback names, valid from an hour ago for a year.
void use_self_signed(SSL_CTX* context) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (key == nullptr || certificate == nullptr) fail("cannot make a key");
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
  BN_free(number);
  X509_set_version(certificate, 2);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600L);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ioswitch-device"), -1,
                             -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX v3{};
  X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  if (names == nullptr || X509_add_ext(certificate, names, -1) != 1) fail("cannot name the certificate");
  X509_EXTENSION_free(names);
  if (X509_sign(certificate, key, EVP_sha256()) == 0) fail("cannot sign the certificate");
  if (SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)
    fail("cannot use the certificate");
  X509_free(certificate);
  EVP_PKEY_free(key);
}

// Writes all bytes to the blocking plain side; false once it has gone.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What a call on the session that moved nothing asks for: the socket ready for reading or
// for writing; or the client's close notice came; or the session has failed.
enum class Next { Read, Write, Closed, Failed };

Next next_after(SSL* session, int result) {
  switch (SSL_get_error(session, result)) {
    case SSL_ERROR_WANT_READ: return Next::Read;
    case SSL_ERROR_WANT_WRITE: return Next::Write;
    case SSL_ERROR_ZERO_RETURN: return Next::Closed;
    default: return Next::Failed;
  }
}

}  // namespace

bool tls_available() { return true; }

struct TlsLayer::State {
  SSL_CTX* context = nullptr;
  std::string pin;
  SSL* session = nullptr;
  int client = -1;
  int inner = -1;  // the bridge's end of the socket pair
  int timeout_ms = 0;
  std::thread bridge;

  // Moves bytes both ways until the plain side has closed, then ends the TLS session. The
  // client's socket never blocks: a client that sends part of a record and waits, or reads
  // nothing, holds no call; what the plain side answers has `timeout_ms` to reach the client.
  void run_bridge() {
    char buffer[16384];
    std::string to_client;  // from the plain side, not yet taken by the session
    Clock::time_point send_deadline{};
    bool client_open = true;  // the client may still send
    bool inner_open = true;   // the plain side may still answer
    bool failed = false;      // the client takes nothing more
    bool orderly = true;      // no failure of the session: it may end with a close notice
    while (!failed && (inner_open || !to_client.empty())) {
      bool wants_read = false;
      bool wants_write = false;
      // From the client to the plain side, as long as the session has whole records.
      while (client_open) {
        ERR_clear_error();
        const int got = SSL_read(session, buffer, sizeof buffer);
        if (got > 0) {
          if (!write_all(inner, buffer, static_cast<std::size_t>(got))) client_open = false;
          continue;
        }
        const Next next = next_after(session, got);
        if (next == Next::Read) {
          wants_read = true;
        } else if (next == Next::Write) {
          wants_write = true;
        } else {
          // The client is done sending: so is the plain side's reader. The answer still goes
          // out where the session can take it.
          client_open = false;
          orderly = orderly && next == Next::Closed;
          ::shutdown(inner, SHUT_WR);
        }
        break;
      }
      // From the plain side to the client.
      if (inner_open && to_client.empty()) {
        const ssize_t got = ::recv(inner, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          to_client.assign(buffer, static_cast<std::size_t>(got));
          send_deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          inner_open = false;
        }
      }
      if (!to_client.empty()) {
        ERR_clear_error();
        const int sent = SSL_write(session, to_client.data(), static_cast<int>(to_client.size()));
        if (sent > 0) {
          to_client.erase(0, static_cast<std::size_t>(sent));
          continue;
        }
        const Next next = next_after(session, sent);
        if (next == Next::Read) wants_read = true;
        else if (next == Next::Write) wants_write = true;
        else failed = true;
      }
      if (failed || (!inner_open && to_client.empty())) break;
      // Waits for the client as the session asks, and for the plain side when its bytes can go.
      short client_events = 0;
      if (wants_read) client_events |= POLLIN;
      if (wants_write) client_events |= POLLOUT;
      pollfd fds[2] = {{client_events != 0 ? client : -1, client_events, 0},
                       {inner_open && to_client.empty() ? inner : -1, POLLIN, 0}};
      int wait_ms = -1;
      if (!to_client.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(send_deadline - Clock::now()).count();
        if (left <= 0) {
          failed = true;  // the client takes nothing: it is left
          break;
        }
        wait_ms = static_cast<int>(left);
      }
      if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) failed = true;
    }
    // The plain side's reader sees the end too, and need not wait for it.
    ::shutdown(inner, SHUT_WR);
    // One try at the close notice, never after a failure; a client that takes nothing does
    // not get it.
    if (!failed && orderly) SSL_shutdown(session);
  }
};

TlsLayer::TlsLayer(const std::string& certificate_file, const std::string& key_file) : state_(new State) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) fail("cannot start TLS");
  state_->context = context;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  if (certificate_file.empty()) {
    use_self_signed(context);
  } else if (SSL_CTX_use_certificate_chain_file(context, certificate_file.c_str()) != 1) {
    fail("cannot read the certificate " + certificate_file);
  } else if (SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    fail("cannot read the key " + key_file);
  } else if (SSL_CTX_check_private_key(context) != 1) {
    fail("the key does not belong to the certificate");
  }
  X509* certificate = SSL_CTX_get0_certificate(context);
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  unsigned char digest[32];
  unsigned size = 0;
  if (length <= 0 || EVP_Digest(der, static_cast<std::size_t>(length), digest, &size, EVP_sha256(), nullptr) != 1)
    fail("cannot read the certificate's key");
  OPENSSL_free(der);
  unsigned char text[48];
  const int text_length = EVP_EncodeBlock(text, digest, sizeof digest);
  state_->pin = "sha256//" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(text_length));
}

TlsLayer::~TlsLayer() {
  close();
  SSL_CTX_free(state_->context);
}

std::string TlsLayer::pin() const { return state_->pin; }

std::optional<Socket> TlsLayer::open(Socket socket, Clock::time_point deadline, int timeout_ms) {
  State& s = *state_;
  const int fd = static_cast<int>(socket);
  s.client = fd;
  s.timeout_ms = timeout_ms;
  s.session = SSL_new(s.context);
  SSL_set_fd(s.session, fd);
  // The answer goes out in parts as the client takes it, from a buffer that may move.
  SSL_set_mode(s.session, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  for (;;) {
    ERR_clear_error();
    const int result = SSL_accept(s.session);
    if (result == 1) break;
    const Next next = next_after(s.session, result);
    const Direction direction = next == Next::Read ? Direction::Receive : Direction::Send;
    const bool waits = next == Next::Read || next == Next::Write;
    if (!waits || wait_for(socket, direction, deadline) != Wait::Ready) {
      close();
      return std::nullopt;
    }
  }
  // The client's socket stays non-blocking; so does the reader's end of the pair.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    close();
    return std::nullopt;
  }
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  s.inner = pair[1];
  s.bridge = std::thread([&s] { s.run_bridge(); });
  return static_cast<Socket>(pair[0]);
}

void TlsLayer::close() {
  State& s = *state_;
  if (s.bridge.joinable()) s.bridge.join();
  if (s.session != nullptr) SSL_free(s.session);
  if (s.client >= 0) ::close(s.client);
  if (s.inner >= 0) ::close(s.inner);
  s.session = nullptr;
  s.client = s.inner = -1;
}

}  // namespace ioswitch::device
