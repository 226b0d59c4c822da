/*
 * Converts host names to the ASCII form with the system's own function, looked up at run time
 * because not every Windows has it. One entry serves callers that must have ASCII and reports a
 * missing conversion as nothing; the other serves the resolver and falls back to UTF-8. Both pass
 * ASCII names through without a conversion, and a name the system refuses raises EOSError.
 */
#include "exchange/transport/international_names.h"

#include <windows.h>

#include "common/failures.h"
#include "exchange/transport/run_time_function.h"
#include "exchange/transport/windows/module_function.h"
#include "exchange/transport/windows/system_text.h"

namespace ioswitch {

namespace {

// From version 6.2 on the resolver converts international names itself.
bool resolver_converts_names() {
  // The true version: GetVersionEx reports what the program's manifest asks for. Only the
  // driver kit's headers declare ntdll's RtlGetVersion, so its type is written here.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get_version =
      reinterpret_cast<GetVersion>(module_function(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
  OSVERSIONINFOW version{};
  // The call requires the structure's size to be set beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  // When the version cannot be found, the resolver is taken to convert names, so they reach it
  // unconverted.
  if (get_version == nullptr || get_version(&version) != 0) return true;
  // Version 6.1 gives false; 6.2 and 10.0 give true.
  return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
}

// The system's conversion to the ASCII form (IDNA), where it has one.
using IdnToAscii = decltype(&::IdnToAscii);

IdnToAscii idn_to_ascii() {
  // A library loaded here is never released, so the function returned stays callable.
  for (const wchar_t* library : {L"kernel32.dll", L"normaliz.dll"}) {
    HMODULE module = ::GetModuleHandleW(library);
    if (module == nullptr) module = ::LoadLibraryW(library);
    if (module == nullptr) continue;
    const auto in_module = [module](const char* name) { return module_function(module, name); };
    if (const IdnToAscii found = IOSWITCH_LIBRARY_FUNCTION(IdnToAscii, in_module)) return found;
  }
  return nullptr;
}

// Must directly follow the failed call, since another system call could replace the error code it
// reads.
[[noreturn]] void raise_conversion_failure() {
  const DWORD code = ::GetLastError();
  if (code == 0) throw EOSError(0, u"Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
  throw EOSError(code, u"Systemfehler.  Code: " + decimal(code) + u".\r\n" + system_error_text(code));
}

}  // namespace

std::optional<std::string> ascii_name(TextView host) {
  bool ascii = true;
  for (char16_t c : host) ascii = ascii && c < 0x80;
  if (ascii) return to_utf8(host);
  const IdnToAscii convert = idn_to_ascii();
  if (convert == nullptr) return std::nullopt;

  const Text name(host);
  const auto* wide = reinterpret_cast<const wchar_t*>(name.c_str());
  ::SetLastError(0);
  // The first call only measures. The size is passed explicitly, so neither length counts a
  // terminator and the result needs no trimming.
  const int length = convert(0, wide, static_cast<int>(name.size()), nullptr, 0);
  if (length <= 0) raise_conversion_failure();
  Text converted(static_cast<std::size_t>(length), u'\0');
  if (convert(0, wide, static_cast<int>(name.size()), reinterpret_cast<wchar_t*>(converted.data()), length) <= 0)
    raise_conversion_failure();
  return to_utf8(converted);
}

std::string resolver_name(TextView host) {
  bool ascii = true;
  for (char16_t c : host) ascii = ascii && c < 0x80;
  // Determined on the first call and kept for the life of the process.
  static const bool converts = resolver_converts_names();
  if (ascii || converts) return to_utf8(host);
  // Only a missing conversion function leads to the UTF-8 fallback; a refused name leaves as an
  // exception.
  return ascii_name(host).value_or(to_utf8(host));
}

}  // namespace ioswitch
