// Windows Sockets, loaded from WS2_32.DLL when the first client is created and started for
// version 2.2; each function is looked up by name on its first use. A system without the
// library, or whose library lacks a function, then gets a report instead of refusing to
// start the program at all.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "common/text.h"
#include "exchange/transport/run_time_function.h"

namespace ioswitch {

// Loads and starts the library once per process; raises EIdStackInitializationFailed with
// "Fehler beim Laden der Winsock2-Bibliothek (WS2_32.DLL)" and ": " the system's text for
// the code, when the code is not 0.
void start_winsock();

Text stack_initialization_message(unsigned long code);
Text stub_error_message(const char* function);

// The address of a function of the started library; raises EIdWinsockStubError
// ("Fehler beim Aufruf der Winsock2-Bibliotheksfunktion <name>: <text for 10022>") when the
// library lacks it. Found once per name.
void* winsock_function(const char* name);
// The same without raising: nullptr when the library lacks it (or is not loaded).
void* find_winsock_function(const char* name);

// The library's functions as ws_<name>, each looked up at its first call.
#define IOSWITCH_WINSOCK(name) IOSWITCH_RUN_TIME_FUNCTION(ws_, name, winsock_function)

IOSWITCH_WINSOCK(socket)
IOSWITCH_WINSOCK(closesocket)
IOSWITCH_WINSOCK(getsockopt)
IOSWITCH_WINSOCK(setsockopt)
IOSWITCH_WINSOCK(bind)
IOSWITCH_WINSOCK(listen)
IOSWITCH_WINSOCK(accept)
IOSWITCH_WINSOCK(connect)
IOSWITCH_WINSOCK(getsockname)
IOSWITCH_WINSOCK(getpeername)
IOSWITCH_WINSOCK(send)
IOSWITCH_WINSOCK(recv)
IOSWITCH_WINSOCK(select)
IOSWITCH_WINSOCK(shutdown)
IOSWITCH_WINSOCK(ioctlsocket)
IOSWITCH_WINSOCK(WSAGetLastError)
IOSWITCH_WINSOCK(gethostbyname)
IOSWITCH_WINSOCK(getaddrinfo)
IOSWITCH_WINSOCK(freeaddrinfo)
IOSWITCH_WINSOCK(getnameinfo)

#undef IOSWITCH_WINSOCK

}  // namespace ioswitch
