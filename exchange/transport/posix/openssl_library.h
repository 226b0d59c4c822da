// OpenSSL 3 (libssl.so.3 and libcrypto.so.3), loaded at run time on the first handshake, so
// that the program has no build or start dependency on it and a plain run never maps it.
// Only the OpenSSL 3.0 interface is used; the handles are opaque, and no time_t or struct tm
// crosses (Debian's 32-bit ARM library has a 64-bit time_t).
#pragma once

#include <cstddef>

namespace ioswitch::openssl {

struct Ssl;
struct SslContext;
struct SslMethod;
struct Bio;
struct BioMethod;
struct X509;
struct X509Stack;
struct X509VerifyParam;
struct Digest;

// The numbers of OpenSSL 3's headers that the handshake uses.
inline constexpr int kCtrlSetMinProtoVersion = 123;   // SSL_CTRL_SET_MIN_PROTO_VERSION
inline constexpr long kTls12Version = 0x0303;         // TLS1_2_VERSION
inline constexpr int kCtrlSetTlsextHostname = 55;     // SSL_CTRL_SET_TLSEXT_HOSTNAME
inline constexpr long kNameTypeHostName = 0;          // TLSEXT_NAMETYPE_host_name
inline constexpr int kVerifyNone = 0;                 // SSL_VERIFY_NONE: checked after the handshake
inline constexpr int kErrorWantRead = 2;              // SSL_ERROR_WANT_READ
inline constexpr int kErrorWantWrite = 3;             // SSL_ERROR_WANT_WRITE
inline constexpr int kErrorZeroReturn = 6;            // SSL_ERROR_ZERO_RETURN
inline constexpr int kBioSetMemEofReturn = 130;       // BIO_C_SET_BUF_MEM_EOF_RETURN
inline constexpr unsigned kNoPartialWildcards = 0x4;  // X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS
inline constexpr unsigned kNeverCheckSubject = 0x20;  // X509_CHECK_FLAG_NEVER_CHECK_SUBJECT
inline constexpr long kVerifyOk = 0;                  // X509_V_OK
inline constexpr long kCertNotYetValid = 9;           // X509_V_ERR_CERT_NOT_YET_VALID
inline constexpr long kCertHasExpired = 10;           // X509_V_ERR_CERT_HAS_EXPIRED
inline constexpr long kHostnameMismatch = 62;         // X509_V_ERR_HOSTNAME_MISMATCH
inline constexpr long kIpAddressMismatch = 64;        // X509_V_ERR_IP_ADDRESS_MISMATCH

struct Library {
  // libssl
  const SslMethod* (*TLS_client_method)();
  SslContext* (*SSL_CTX_new)(const SslMethod*);
  void (*SSL_CTX_free)(SslContext*);
  long (*SSL_CTX_ctrl)(SslContext*, int, long, void*);
  int (*SSL_CTX_set_default_verify_paths)(SslContext*);
  int (*SSL_CTX_load_verify_locations)(SslContext*, const char*, const char*);
  Ssl* (*SSL_new)(SslContext*);
  void (*SSL_free)(Ssl*);
  long (*SSL_ctrl)(Ssl*, int, long, void*);
  void (*SSL_set_verify)(Ssl*, int, void*);
  void (*SSL_set_bio)(Ssl*, Bio*, Bio*);
  X509VerifyParam* (*SSL_get0_param)(Ssl*);
  int (*SSL_connect)(Ssl*);
  int (*SSL_read)(Ssl*, void*, int);
  int (*SSL_peek)(Ssl*, void*, int);
  int (*SSL_write)(Ssl*, const void*, int);
  int (*SSL_pending)(const Ssl*);
  int (*SSL_get_error)(const Ssl*, int);
  long (*SSL_get_verify_result)(const Ssl*);
  X509* (*SSL_get1_peer_certificate)(const Ssl*);
  X509Stack* (*SSL_get0_verified_chain)(const Ssl*);
  // libcrypto
  const BioMethod* (*BIO_s_mem)();
  Bio* (*BIO_new)(const BioMethod*);
  int (*BIO_free)(Bio*);
  int (*BIO_read)(Bio*, void*, int);
  int (*BIO_write)(Bio*, const void*, int);
  long (*BIO_ctrl)(Bio*, int, long, void*);
  std::size_t (*BIO_ctrl_pending)(Bio*);
  int (*X509_VERIFY_PARAM_set1_host)(X509VerifyParam*, const char*, std::size_t);
  int (*X509_VERIFY_PARAM_set1_ip_asc)(X509VerifyParam*, const char*);
  void (*X509_VERIFY_PARAM_set_hostflags)(X509VerifyParam*, unsigned);
  int (*i2d_X509)(const X509*, unsigned char**);
  int (*OPENSSL_sk_num)(const X509Stack*);
  void* (*OPENSSL_sk_value)(const X509Stack*, int);
  void (*X509_free)(X509*);
  const Digest* (*EVP_sha256)();
  int (*EVP_Digest)(const void*, std::size_t, unsigned char*, unsigned*, const Digest*, void*);
  void (*ERR_clear_error)();
};

// The library with every function found, loaded once; raises ETLSError (kLibraryMissing,
// naming the file) when a file or a function is missing.
const Library& library();

}  // namespace ioswitch::openssl
