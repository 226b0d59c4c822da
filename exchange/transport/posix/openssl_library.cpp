#include "exchange/transport/posix/openssl_library.h"

#include <dlfcn.h>

#include "exchange/transport/tls.h"

namespace ioswitch::openssl {

namespace {

constexpr char kSsl[] = "libssl.so.3";
constexpr char kCrypto[] = "libcrypto.so.3";

struct Loaded {
  Library functions{};
  const char* missing = nullptr;  // the file that could not be loaded or lacks a function
};

template <typename Function>
void find(void* handle, const char* file, const char* name, Function& function, const char*& missing) {
  if (handle != nullptr) function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (function == nullptr && missing == nullptr) missing = file;
}

Loaded load() {
  Loaded loaded;
  // libcrypto first: libssl needs it, and a missing libcrypto is named as such.
  void* crypto = ::dlopen(kCrypto, RTLD_NOW | RTLD_LOCAL);
  void* ssl = crypto != nullptr ? ::dlopen(kSsl, RTLD_NOW | RTLD_LOCAL) : nullptr;
  Library& f = loaded.functions;
  const char*& missing = loaded.missing;
  if (crypto == nullptr) missing = kCrypto;
#define IOSWITCH_FIND(handle, file, name) find(handle, file, #name, f.name, missing)
  IOSWITCH_FIND(crypto, kCrypto, BIO_s_mem);
  IOSWITCH_FIND(crypto, kCrypto, BIO_new);
  IOSWITCH_FIND(crypto, kCrypto, BIO_free);
  IOSWITCH_FIND(crypto, kCrypto, BIO_read);
  IOSWITCH_FIND(crypto, kCrypto, BIO_write);
  IOSWITCH_FIND(crypto, kCrypto, BIO_ctrl);
  IOSWITCH_FIND(crypto, kCrypto, BIO_ctrl_pending);
  IOSWITCH_FIND(crypto, kCrypto, X509_VERIFY_PARAM_set1_host);
  IOSWITCH_FIND(crypto, kCrypto, X509_VERIFY_PARAM_set1_ip_asc);
  IOSWITCH_FIND(crypto, kCrypto, X509_VERIFY_PARAM_set_hostflags);
  IOSWITCH_FIND(crypto, kCrypto, i2d_X509);
  IOSWITCH_FIND(crypto, kCrypto, OPENSSL_sk_num);
  IOSWITCH_FIND(crypto, kCrypto, OPENSSL_sk_value);
  IOSWITCH_FIND(crypto, kCrypto, X509_free);
  IOSWITCH_FIND(crypto, kCrypto, EVP_sha256);
  IOSWITCH_FIND(crypto, kCrypto, EVP_Digest);
  IOSWITCH_FIND(crypto, kCrypto, ERR_clear_error);
  IOSWITCH_FIND(ssl, kSsl, TLS_client_method);
  IOSWITCH_FIND(ssl, kSsl, SSL_CTX_new);
  IOSWITCH_FIND(ssl, kSsl, SSL_CTX_free);
  IOSWITCH_FIND(ssl, kSsl, SSL_CTX_ctrl);
  IOSWITCH_FIND(ssl, kSsl, SSL_CTX_set_default_verify_paths);
  IOSWITCH_FIND(ssl, kSsl, SSL_CTX_load_verify_locations);
  IOSWITCH_FIND(ssl, kSsl, SSL_new);
  IOSWITCH_FIND(ssl, kSsl, SSL_free);
  IOSWITCH_FIND(ssl, kSsl, SSL_ctrl);
  IOSWITCH_FIND(ssl, kSsl, SSL_set_verify);
  IOSWITCH_FIND(ssl, kSsl, SSL_set_bio);
  IOSWITCH_FIND(ssl, kSsl, SSL_get0_param);
  IOSWITCH_FIND(ssl, kSsl, SSL_connect);
  IOSWITCH_FIND(ssl, kSsl, SSL_read);
  IOSWITCH_FIND(ssl, kSsl, SSL_peek);
  IOSWITCH_FIND(ssl, kSsl, SSL_write);
  IOSWITCH_FIND(ssl, kSsl, SSL_pending);
  IOSWITCH_FIND(ssl, kSsl, SSL_get_error);
  IOSWITCH_FIND(ssl, kSsl, SSL_get_verify_result);
  IOSWITCH_FIND(ssl, kSsl, SSL_get1_peer_certificate);
  IOSWITCH_FIND(ssl, kSsl, SSL_get0_verified_chain);
#undef IOSWITCH_FIND
  return loaded;
}

}  // namespace

const Library& library() {
  static const Loaded loaded = load();
  if (loaded.missing != nullptr) raise_tls_failure(TlsFailure::kLibraryMissing, from_ascii(loaded.missing));
  return loaded.functions;
}

}  // namespace ioswitch::openssl
