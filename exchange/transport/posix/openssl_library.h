// OpenSSL 3 (libssl.so.3 and libcrypto.so.3), loaded at run time before the first TLS
// connection, so that the program has no start dependency on it and a plain run never maps
// it. Every function is typed from OpenSSL's own headers (libssl-dev, needed to build on every
// architecture; nothing of it is linked), so the compiler checks each call, and the numbers
// come from those headers too. Only the OpenSSL 3.0 interface is used; no function is taken
// whose arguments hold a time_t or a struct tm (Debian's 32-bit ARM library has a 64-bit
// time_t since Debian 13): a date would go through the library's own printing into a memory
// buffer.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <string>

namespace ioswitch::openssl {

// Each function the handshake calls, with the library that holds it.
#define IOSWITCH_OPENSSL_CRYPTO_FUNCTIONS(X) \
  X(BIO_s_mem)                               \
  X(BIO_new)                                 \
  X(BIO_free)                                \
  X(BIO_read)                                \
  X(BIO_write)                               \
  X(BIO_ctrl)                                \
  X(BIO_ctrl_pending)                        \
  X(X509_VERIFY_PARAM_set1_host)             \
  X(X509_VERIFY_PARAM_set1_ip_asc)           \
  X(X509_VERIFY_PARAM_set_hostflags)         \
  X(X509_VERIFY_PARAM_set_flags)             \
  X(i2d_X509)                                \
  X(OPENSSL_sk_num)                          \
  X(OPENSSL_sk_value)                        \
  X(X509_free)                               \
  X(EVP_sha256)                              \
  X(EVP_Digest)                              \
  X(ERR_clear_error)
#define IOSWITCH_OPENSSL_SSL_FUNCTIONS(X) \
  X(TLS_client_method)                    \
  X(SSL_CTX_new)                          \
  X(SSL_CTX_free)                         \
  X(SSL_CTX_ctrl)                         \
  X(SSL_CTX_set_options)                  \
  X(SSL_CTX_get0_param)                   \
  X(SSL_CTX_set_default_verify_paths)     \
  X(SSL_CTX_load_verify_locations)        \
  X(SSL_new)                              \
  X(SSL_free)                             \
  X(SSL_ctrl)                             \
  X(SSL_set_verify)                       \
  X(SSL_set_bio)                          \
  X(SSL_get0_param)                       \
  X(SSL_connect)                          \
  X(SSL_shutdown)                         \
  X(SSL_read)                             \
  X(SSL_peek)                             \
  X(SSL_write)                            \
  X(SSL_pending)                          \
  X(SSL_get_error)                        \
  X(SSL_get_verify_result)                \
  X(SSL_get1_peer_certificate)            \
  X(SSL_get0_verified_chain)

struct Library {
#define IOSWITCH_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
  IOSWITCH_OPENSSL_CRYPTO_FUNCTIONS(IOSWITCH_OPENSSL_MEMBER)
  IOSWITCH_OPENSSL_SSL_FUNCTIONS(IOSWITCH_OPENSSL_MEMBER)
#undef IOSWITCH_OPENSSL_MEMBER
};

// The library with every function found, loaded once; raises ETLSError (kLibraryMissing,
// naming the file) when a file or a function is missing, std::bad_alloc when a file cannot be
// loaded for lack of memory.
const Library& library();

// The certificate in its DER form; raises ETLSError (kUntrusted) where it cannot be encoded.
std::string der_of(const Library& openssl, const X509* certificate);

}  // namespace ioswitch::openssl
