// Functions of libraries that are loaded at run time, typed as the library's own header
// declares them (decltype(&::name)), so that no call can disagree with the library about a
// function's arguments or result.
#pragma once

// The address of the library function `name`, of its declared type; `lookup` gives an address
// by the function's name (nullptr, or it raises, when the library lacks the function).
#define IOSWITCH_LIBRARY_FUNCTION(name, lookup) reinterpret_cast<decltype(&::name)>(lookup(#name))

// A function of such a library called by a name of its own (`prefix` + `name`), with the
// declared function's type; `lookup` raises when the library lacks it. The address is looked
// up once, at the first call.
#define IOSWITCH_RUN_TIME_FUNCTION(prefix, name, lookup)                  \
  template <typename... Arguments>                                        \
  auto prefix##name(Arguments... arguments) {                             \
    static const auto function = IOSWITCH_LIBRARY_FUNCTION(name, lookup); \
    return function(arguments...);                                        \
  }
