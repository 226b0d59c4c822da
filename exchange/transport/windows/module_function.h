// The address of a function in a loaded module, for IOSWITCH_LIBRARY_FUNCTION to type.
#pragma once

// Windows Sockets' header first: it must come before windows.h in every file that uses both.
#include <winsock2.h>
#include <windows.h>

namespace ioswitch {

// nullptr when the module lacks the function.
inline void* module_function(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

}  // namespace ioswitch
