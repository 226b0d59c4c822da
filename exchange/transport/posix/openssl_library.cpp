#include "exchange/transport/posix/openssl_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "exchange/transport/tls.h"

namespace ioswitch::openssl {

namespace {

constexpr char kSsl[] = "libssl.so.3";
constexpr char kCrypto[] = "libcrypto.so.3";

struct Loaded {
  Library functions{};
  const char* missing = nullptr;  // the file that could not be loaded or lacks a function
  bool out_of_memory = false;     // a file could not be loaded for lack of memory
};

// The loader's messages for a file that cannot be loaded for lack of memory: a segment that
// cannot be mapped (the address space is used up), or a block it cannot allocate. The program
// leaves LC_MESSAGES at "C", so these are the loader's English texts.
bool short_of_memory(std::string_view message) {
  return message.find("failed to map segment") != std::string_view::npos ||
         message.find(std::strerror(ENOMEM)) != std::string_view::npos;
}

// Opens a file; nothing once an earlier one failed.
void* open_file(const char* file, Loaded& loaded) {
  if (loaded.missing != nullptr) return nullptr;
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return handle;
  const char* message = ::dlerror();
  loaded.missing = file;
  loaded.out_of_memory = message != nullptr && short_of_memory(message);
  return nullptr;
}

// Looks up one function and takes its type from the table's field. Only the first failure is
// recorded, so a later one can't replace the file name already noted.
template <typename Function>
void find(void* handle, const char* file, const char* name, Function& function, const char*& missing) {
  if (handle != nullptr) function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (function == nullptr && missing == nullptr) missing = file;
}

Loaded load() {
  Loaded loaded;
  // libcrypto first: libssl needs it, and a missing libcrypto is named as such.
  void* crypto = open_file(kCrypto, loaded);
  void* ssl = open_file(kSsl, loaded);
  Library& functions = loaded.functions;
#define IOSWITCH_FIND_CRYPTO(name) find(crypto, kCrypto, #name, functions.name, loaded.missing);
#define IOSWITCH_FIND_SSL(name) find(ssl, kSsl, #name, functions.name, loaded.missing);
  IOSWITCH_OPENSSL_CRYPTO_FUNCTIONS(IOSWITCH_FIND_CRYPTO)
  IOSWITCH_OPENSSL_SSL_FUNCTIONS(IOSWITCH_FIND_SSL)
#undef IOSWITCH_FIND_CRYPTO
#undef IOSWITCH_FIND_SSL
  return loaded;
}

}  // namespace

const Library& library() {
  static const Loaded loaded = load();
  if (loaded.out_of_memory) throw std::bad_alloc();
  if (loaded.missing != nullptr) raise_tls_failure(TlsFailure::kLibraryMissing, from_ascii(loaded.missing));
  return loaded.functions;
}

std::string der_of(const Library& openssl, const X509* certificate) {
  const int length = openssl.i2d_X509(certificate, nullptr);
  if (length <= 0) raise_tls_failure(TlsFailure::kUntrusted);
  std::string der(static_cast<std::size_t>(length), '\0');
  auto* end = reinterpret_cast<unsigned char*>(der.data());
  if (openssl.i2d_X509(certificate, &end) != length) raise_tls_failure(TlsFailure::kUntrusted);
  return der;
}

}  // namespace ioswitch::openssl
