/*
 * Holds the process's one handle to Windows Sockets and finds its functions by name. start_winsock
 * loads the library, runs WSAStartup and only then stores the handle in library, which both
 * lookups read. Until that has succeeded, find_winsock_function gives nullptr and winsock_function
 * raises EIdWinsockStubError.
 */
#include "exchange/transport/windows/winsock.h"

#include <windows.h>

#include "common/failures.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/windows/module_function.h"
#include "exchange/transport/windows/system_text.h"

namespace ioswitch {

namespace {

constexpr char16_t kLibrary[] = u"WS2_32.DLL";

// The loaded library; stays loaded until the program ends.
HMODULE library = nullptr;

Text with_system_text(Text message, unsigned long code) {
  // Code 0 leaves the message without a suffix.
  if (code != 0) message += u": " + system_error_text(code);
  return message;
}

}  // namespace

Text stack_initialization_message(unsigned long code) {
  return with_system_text(Text(u"Fehler beim Laden der Winsock2-Bibliothek (") + kLibrary + u")", code);
}

Text stub_error_message(const char* function) {
  return with_system_text(u"Fehler beim Aufruf der Winsock2-Bibliotheksfunktion " + from_ascii(function),
                          static_cast<unsigned long>(wsa::kInvalidArgument));
}

void* find_winsock_function(const char* name) { return library != nullptr ? module_function(library, name) : nullptr; }

void* winsock_function(const char* name) {
  void* found = find_winsock_function(name);
  if (found == nullptr) throw EIdWinsockStubError(stub_error_message(name));
  return found;
}

void start_winsock() {
  // A repeated call does nothing, so WSAStartup succeeds at most once here.
  if (library != nullptr) return;
  HMODULE loaded = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(kLibrary));
  if (loaded == nullptr) throw EIdStackInitializationFailed(stack_initialization_message(::GetLastError()));
  // A missing start function is reported under the kind of a failed start, with its own message.
  const auto startup =
      IOSWITCH_LIBRARY_FUNCTION(WSAStartup, [loaded](const char* name) { return module_function(loaded, name); });
  // Looked up through loaded, because winsock_function would still find library null.
  if (startup == nullptr) {
    ::FreeLibrary(loaded);
    throw EIdStackInitializationFailed(stub_error_message("WSAStartup"));
  }
  WSADATA data;
  // WSAStartup returns its error code itself; WSAGetLastError cannot be relied on before a
  // successful start.
  if (const int result = startup(MAKEWORD(2, 2), &data); result != 0) {
    ::FreeLibrary(loaded);
    throw EIdStackInitializationFailed(stack_initialization_message(static_cast<unsigned long>(result)));
  }
  // Stored last: after a failure library stays null, and a later call starts afresh.
  library = loaded;
}

}  // namespace ioswitch
