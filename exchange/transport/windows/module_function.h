// The address of a function in a loaded module, for IOSWITCH_LIBRARY_FUNCTION to type.
#pragma once

// The loader's own header, not windows.h: a file may still include Windows Sockets' header after
// this one (winsock2.h must come before windows.h).
#include <libloaderapi.h>

namespace ioswitch {

// nullptr when the module lacks the function.
inline void* module_function(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

}  // namespace ioswitch
