#include "tests/support/posix/tls_device.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace ioswitch::testing {

TlsDevice::TlsDevice(const std::string& certificate, const std::string& key, TlsScript script)
    : listener_(listen_on_loopback(false, 4)), script_(std::move(script)) {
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

void TlsDevice::serve(const std::string& certificate, const std::string& key) {
  // A client that never comes ends the wait after a while, so that a failed test still ends.
  pollfd waiting{listener_.fd, POLLIN, 0};
  if (::poll(&waiting, 1, 10000) != 1) return;
  const int fd = ::accept(listener_.fd, nullptr, nullptr);
  if (fd < 0) return;
  connected_ = true;
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (script_.max_version != 0) SSL_CTX_set_max_proto_version(context, script_.max_version);
  SSL* ssl = nullptr;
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
    bool sent = true;
    for (const TlsPiece& piece : script_.reply) {
      if (!piece.bytes.empty() && SSL_write(ssl, piece.bytes.data(), static_cast<int>(piece.bytes.size())) <= 0) {
        sent = false;
        break;
      }
      std::this_thread::sleep_for(piece.pause_after);
    }
    if (sent && script_.close_notify) SSL_shutdown(ssl);
  }
  ERR_clear_error();
  SSL_free(ssl);
  SSL_CTX_free(context);
  // Without close_notify the connection just ends: a close, as anyone on the path could make.
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace ioswitch::testing
