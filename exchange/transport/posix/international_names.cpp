#include "exchange/transport/international_names.h"

#include <dlfcn.h>
// Only for the types of the functions loaded at run time: nothing of libidn2 is linked.
#include <idn2.h>

#include <cstdint>
#include <cstdlib>

#include "common/failures.h"
#include "exchange/transport/run_time_function.h"

namespace ioswitch {

namespace {

// libidn2, loaded on first need as the C library loads it for its own IDN lookups.
struct Idn2 {
  decltype(&::idn2_lookup_u8) lookup = nullptr;
  decltype(&::idn2_strerror) strerror = nullptr;
  decltype(&::idn2_free) release = nullptr;
};

const Idn2& idn2() {
  static const Idn2 library = [] {
    Idn2 found;
    void* handle = ::dlopen("libidn2.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return found;
    const auto in_library = [handle](const char* name) { return ::dlsym(handle, name); };
    found.lookup = IOSWITCH_LIBRARY_FUNCTION(idn2_lookup_u8, in_library);
    found.strerror = IOSWITCH_LIBRARY_FUNCTION(idn2_strerror, in_library);
    found.release = IOSWITCH_LIBRARY_FUNCTION(idn2_free, in_library);
    if (!found.release) found.release = ::free;
    return found;
  }();
  return library;
}

[[noreturn]] void raise_conversion_failure(int status) {
  // The report shows the status without its sign, -5 as 5, while strerror below gets the signed
  // value.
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
