#include "exchange/transport/windows/tls_libraries.h"

#include <new>

#include "exchange/transport/tls.h"

namespace ioswitch {

namespace {

constexpr char16_t kSecur32[] = u"secur32.dll";
constexpr char16_t kCrypt32[] = u"crypt32.dll";

// Loads a library once; it stays loaded until the program ends.
HMODULE load(const char16_t* name) {
  HMODULE library = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(name));
  if (library != nullptr) return library;
  // Short of memory, as every other run short of memory; otherwise the library is missing.
  const DWORD error = ::GetLastError();
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
  raise_tls_failure(TlsFailure::kLibraryMissing, name);
}

const SecurityFunctionTableW& load_schannel() {
  const HMODULE library = load(kSecur32);
  const auto init = reinterpret_cast<decltype(&::InitSecurityInterfaceW)>(
      reinterpret_cast<void*>(::GetProcAddress(library, "InitSecurityInterfaceW")));
  const SecurityFunctionTableW* table = init != nullptr ? init() : nullptr;
  if (table == nullptr) raise_tls_failure(TlsFailure::kLibraryMissing, kSecur32);
  return *table;
}

}  // namespace

const SecurityFunctionTableW& schannel() {
  // Refers to a table inside secur32.dll, so that library must never be unloaded.
  static const SecurityFunctionTableW& table = load_schannel();
  return table;
}

void* crypt32_function(const char* name) {
  static const HMODULE library = load(kCrypt32);
  void* found = reinterpret_cast<void*>(::GetProcAddress(library, name));
  if (found == nullptr) raise_tls_failure(TlsFailure::kLibraryMissing, kCrypt32);
  return found;
}

}  // namespace ioswitch
