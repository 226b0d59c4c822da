// Holds a loopback port that refuses every connection (RefusingPort) for a shell test: prints
// the port on a line of its own, then keeps it until a signal ends the program.
#include <unistd.h>

#include <cstdio>

#include "tests/support/scripted_device.h"

int main() {
  const ioswitch::testing::RefusingPort refusing;
  std::printf("%u\n", static_cast<unsigned>(refusing.port()));
  std::fflush(stdout);
  for (;;) ::pause();
}
