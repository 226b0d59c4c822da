/*
 * Runs the device's TLS side on OpenSSL. One context, filled at the start with a fresh key and
 * certificate, is what each session is made from, so the start must succeed before the first
 * accept. A session then travels as an opaque pointer through send and receive until its end frees
 * it.
 */
#include "device_tls.h"

#include <limits.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdio.h>

static SSL_CTX *context = NULL;

/* A fresh key and a certificate for 127.0.0.1, valid from an hour ago for a day. */
static int use_self_signed(void) {
  EVP_PKEY *key = EVP_EC_gen("P-256");
  X509 *certificate = X509_new();
  if (key == NULL || certificate == NULL) return -1;
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  /* Versions count from zero, so 2 means X.509 v3, which extensions need. */
  X509_set_version(certificate, 2);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600L);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24L * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME *name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"bench_device", -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX v3;
  X509V3_set_ctx(&v3, certificate, certificate, NULL, NULL, 0);
  X509_EXTENSION *names = X509V3_EXT_conf_nid(NULL, &v3, NID_subject_alt_name, "IP:127.0.0.1");
  if (names == NULL || X509_add_ext(certificate, names, -1) != 1) return -1;
  X509_EXTENSION_free(names);
  /* Signing comes after the fields are set because the signature covers them; it returns the
     signature's size, or 0 on failure. */
  if (X509_sign(certificate, key, EVP_sha256()) == 0) return -1;
  if (SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1) return -1;
  /* The context took its own references, so only the local ones are dropped here. */
  X509_free(certificate);
  EVP_PKEY_free(key);
  return 0;
}

int device_tls_start(char pin[kKeyPinSize]) {
  context = SSL_CTX_new(TLS_server_method());
  if (context == NULL || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 || use_self_signed() != 0 ||
      key_pin(SSL_CTX_get0_certificate(context), pin) != 0) {
    ERR_print_errors_fp(stderr);
    return -1;
  }
  return 0;
}

void *device_tls_accept(int fd) {
  SSL *session = SSL_new(context);
  if (session == NULL) return NULL;
  /* SSL_free leaves fd open, so the caller still closes it after a failed handshake. */
  if (SSL_set_fd(session, fd) != 1 || SSL_accept(session) != 1) {
    SSL_free(session);
    return NULL;
  }
  return session;
}

int device_tls_send(void *session, const char *p, size_t n) {
  while (n > 0) {
    /* SSL_write takes an int, so a larger size goes out in several rounds. */
    const int size = n < INT_MAX ? (int)n : INT_MAX;
    const int written = SSL_write((SSL *)session, p, size);
    if (written <= 0) return -1;
    p += written;
    n -= (size_t)written;
  }
  return 0;
}

ssize_t device_tls_receive(void *session, char *p, size_t n) {
  const int got = SSL_read((SSL *)session, p, n < INT_MAX ? (int)n : INT_MAX);
  return got > 0 ? got : 0;
}

void device_tls_end(void *session) {
  /* One call sends the closing message without waiting for the client's. */
  SSL_shutdown((SSL *)session);
  SSL_free((SSL *)session);
}
