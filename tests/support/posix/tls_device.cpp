/*
 * Runs a TLS server for a single client on a thread of its own: handshake, request up to the blank
 * line, an optional renegotiation, the scripted reply, then reading until the client ends. The
 * thread fills the result members without a lock. The accessors therefore join it before they
 * read, which means that asking for a result waits for the session to end, so the client should
 * have run by then.
 */
#include "tests/support/posix/tls_device.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace ioswitch::testing {

TlsDevice::TlsDevice(const std::string& certificate, const std::string& key, TlsScript script)
    : listener_(listen_on_loopback(false, 4)), script_(std::move(script)) {
  // OpenSSL writes to the socket itself: a client that has gone is a failed write, not SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // The strings are captured by value, since the constructor's arguments may be gone before the
  // thread opens the files.
  thread_ = std::thread([this, certificate, key] { serve(certificate, key); });
}

TlsDevice::~TlsDevice() {
  if (thread_.joinable()) thread_.join();
  ::close(listener_.fd);
}

const std::string& TlsDevice::received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

bool TlsDevice::connected() {
  if (thread_.joinable()) thread_.join();
  return connected_;
}

bool TlsDevice::renegotiated() {
  if (thread_.joinable()) thread_.join();
  return renegotiated_;
}

bool TlsDevice::client_sent_close_notify() {
  if (thread_.joinable()) thread_.join();
  return client_close_notify_;
}

namespace {

// Writes the piece's record into memory, then sends it in parts.
bool trickle(SSL* ssl, int fd, const TlsPiece& piece) {
  BIO* memory = BIO_new(BIO_s_mem());
  SSL_set0_wbio(ssl, memory);
  const bool written = SSL_write(ssl, piece.bytes.data(), static_cast<int>(piece.bytes.size())) > 0;
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory, &data);
  // Copied now, because replacing the write BIO on the next line frees the memory that `data`
  // points into.
  const std::string record(data, static_cast<std::size_t>(size));
  SSL_set0_wbio(ssl, BIO_new_socket(fd, BIO_NOCLOSE));
  // A record of 100 bytes with a trickle of 30 goes out as 30, 30, 30 and 10, with a pause after
  // each part.
  for (std::size_t at = 0; written && at < record.size(); at += piece.trickle) {
    const std::string part = record.substr(at, piece.trickle);
    if (::send(fd, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size())) return false;
    std::this_thread::sleep_for(piece.pause_after);
  }
  return written;
}

bool send_piece(SSL* ssl, int fd, const TlsPiece& piece) {
  // Raw bytes go past the TLS layer and reach the client unencrypted, between the records.
  if (piece.raw) return ::send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) >= 0;
  if (piece.trickle > 0) return trickle(ssl, fd, piece);
  // An empty piece is just a pause; SSL_write is not meant to be called with no bytes.
  const bool sent = piece.bytes.empty() || SSL_write(ssl, piece.bytes.data(), static_cast<int>(piece.bytes.size())) > 0;
  std::this_thread::sleep_for(piece.pause_after);
  return sent;
}

}  // namespace

void TlsDevice::serve(const std::string& certificate, const std::string& key) {
  // A client that never comes ends the wait after a while, so that a failed test still ends.
  pollfd waiting{listener_.fd, POLLIN, 0};
  if (::poll(&waiting, 1, 10000) != 1) return;
  const int fd = ::accept(listener_.fd, nullptr, nullptr);
  if (fd < 0) return;
  connected_ = true;
  // Bounds each wait for the client, in the handshake as in the reads, so that a silent client
  // cannot hold up the join for ever.
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (script_.max_version != 0) SSL_CTX_set_max_proto_version(context, script_.max_version);
  SSL* ssl = nullptr;
  // If either file cannot be loaded, ssl stays null and the connection is closed without a
  // handshake.
  if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) == 1 &&
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) == 1) {
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
  }
  if (ssl != nullptr && SSL_accept(ssl) == 1) {
    char buffer[4096];
    while (received_.find("\r\n\r\n") == std::string::npos) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    if (script_.renegotiate) {
      // This asks the client for a new handshake. Its answer is handled during later reads, so the
      // outcome is looked up after the last of them. TLS 1.3 has no renegotiation, so the script
      // has to cap the version below it.
      SSL_renegotiate(ssl);
      SSL_do_handshake(ssl);
    }
    bool sent = true;
    for (const TlsPiece& piece : script_.reply) {
      sent = send_piece(ssl, fd, piece);
      if (!sent) break;
    }
    if (sent && script_.close_notify) SSL_shutdown(ssl);
    // Without close_notify the connection just ends: a close, as anyone on the path could make.
    if (!script_.close_notify) ::shutdown(fd, SHUT_WR);
    // Then whatever the client sends last: its close_notify, or a plain close.
    for (;;) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got > 0) continue;
      // SSL_ERROR_ZERO_RETURN stands for a received close_notify; a plain close or a time-out
      // gives another error and leaves the flag false.
      client_close_notify_ = SSL_get_error(ssl, got) == SSL_ERROR_ZERO_RETURN;
      break;
    }
    renegotiated_ = script_.renegotiate && SSL_renegotiate_pending(ssl) == 0;
  }
  ERR_clear_error();
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
}

}  // namespace ioswitch::testing
