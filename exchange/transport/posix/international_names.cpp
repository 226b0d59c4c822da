#include "exchange/transport/international_names.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "common/failures.h"

namespace ioswitch {

namespace {

// libidn2 is loaded on first need, as the C library loads it for its own IDN lookups,
// so the program has no build dependency on it.
struct Idn2 {
  using Lookup = int (*)(const std::uint8_t* name, std::uint8_t** ascii, int flags);
  using Strerror = const char* (*)(int status);
  using Free = void (*)(void* p);
  Lookup lookup = nullptr;
  Strerror strerror = nullptr;
  Free release = nullptr;
};

const Idn2& idn2() {
  static const Idn2 library = [] {
    Idn2 found;
    void* handle = ::dlopen("libidn2.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return found;
    found.lookup = reinterpret_cast<Idn2::Lookup>(::dlsym(handle, "idn2_lookup_u8"));
    found.strerror = reinterpret_cast<Idn2::Strerror>(::dlsym(handle, "idn2_strerror"));
    found.release = reinterpret_cast<Idn2::Free>(::dlsym(handle, "idn2_free"));
    if (!found.release) found.release = ::free;
    return found;
  }();
  return library;
}

[[noreturn]] void raise_conversion_failure(int status) {
  const std::uint32_t code = static_cast<std::uint32_t>(status < 0 ? -status : status);
  if (code == 0) throw EOSError(0, u"Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
  const char* text = idn2().strerror ? idn2().strerror(status) : nullptr;
  throw EOSError(code, u"Systemfehler.  Code: " + decimal(code) + u".\r\n" + (text ? from_utf8(text) : Text()));
}

}  // namespace

std::optional<std::string> ascii_name(TextView host) {
  std::string utf8 = to_utf8(host);
  bool ascii = true;
  for (char16_t c : host) ascii = ascii && c < 0x80;
  if (ascii) return utf8;
  if (!idn2().lookup) return std::nullopt;

  std::uint8_t* converted = nullptr;
  const int status = idn2().lookup(reinterpret_cast<const std::uint8_t*>(utf8.c_str()), &converted, 0);
  if (status != 0 || !converted) raise_conversion_failure(status);
  std::string result(reinterpret_cast<const char*>(converted));
  idn2().release(converted);
  return result;
}

// The C library's resolver looks names up as bytes: the ASCII form where there is one.
std::string resolver_name(TextView host) { return ascii_name(host).value_or(to_utf8(host)); }

}  // namespace ioswitch
