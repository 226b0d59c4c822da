// A function of a library that is loaded at run time, called by a name of its own
// (`prefix` + `name`) with the declared function's type; `lookup` gives its address by name and
// raises when the library lacks it. The address is looked up once, at the first call.
#pragma once

#define IOSWITCH_RUN_TIME_FUNCTION(prefix, name, lookup)                             \
  template <typename... Arguments>                                                   \
  auto prefix##name(Arguments... arguments) {                                        \
    static const auto function = reinterpret_cast<decltype(&::name)>(lookup(#name)); \
    return function(arguments...);                                                   \
  }
