// Stops the fuzzing run with a finding when a property of the code under test breaks.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ioswitch::fuzzing {

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace ioswitch::fuzzing
