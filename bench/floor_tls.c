/* The floor over TLS: the least a client can do for one switch over HTTPS with a pinned key.
 * It connects to 127.0.0.1:PORT, makes a TLS 1.2 or 1.3 handshake (no server name for an
 * address), accepts the certificate only when the SHA-256 of its public key (the
 * SubjectPublicKeyInfo, DER) is PIN, sends the request ioswitch sends and copies the reply
 * body to standard output.
 * Usage: floor_tls PORT TARGET sha256//BASE64 [hold]   ("hold" as for floor) */
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_reply.h"
#include "key_pin.h"

static ssize_t receive_tls(void *connection, char *buffer, size_t size) {
  const int got = SSL_read((SSL *)connection, buffer, (int)size);
  if (got > 0) return got;
  /* A close, with or without TLS's closing message, ends the body. */
  return SSL_get_error((SSL *)connection, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

/* Whether the peer's key has the pin "sha256//BASE64". */
static int pinned(SSL *ssl, const char *pin) {
  X509 *certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == NULL) return 0;
  char found[kKeyPinSize];
  const int made = key_pin(certificate, found);
  X509_free(certificate);
  return made == 0 && strcmp(found, pin) == 0;
}

int main(int argc, char **argv) {
  const int holding = argc == 5 && strcmp(argv[4], "hold") == 0;
  if (argc != 4 && !holding) {
    fprintf(stderr, "usage: floor_tls PORT TARGET sha256//BASE64 [hold]\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  char request[2048];
  const int length = floor_request(request, sizeof request, port, argv[2]);
  if (length < 0) return 2;
  const int fd = floor_connect(port);
  if (fd < 0) return 1;

  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  if (context == NULL) return 1;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL *ssl = SSL_new(context);
  if (ssl == NULL || SSL_set_fd(ssl, fd) != 1) return 1;
  /* The key is judged after the handshake, by the pin alone. */
  SSL_set_verify(ssl, SSL_VERIFY_NONE, NULL);
  if (SSL_connect(ssl) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  if (!pinned(ssl, argv[3])) {
    fprintf(stderr, "floor_tls: no pin matches\n");
    return 1;
  }
  if (SSL_write(ssl, request, length) != length) return 1;
  const int result = floor_copy_body(receive_tls, ssl, holding);
  SSL_free(ssl);
  SSL_CTX_free(context);
  close(fd);
  return result;
}
