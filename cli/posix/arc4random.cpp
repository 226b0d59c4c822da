// arc4random for the C++ runtime that is linked into ioswitch. That runtime refers to it (for
// std::random_device, which ioswitch never uses), and the C library has it only from version
// 2.36 on: this definition satisfies the reference at link time, so that the program needs no
// newer C library than 2.35. It draws from the kernel through getrandom (C library 2.25).
#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Hidden: it serves the program alone, never the C library's own callers.
extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept {
  std::uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // The C library's own arc4random ends the program as well when the kernel gives none.
      std::abort();
    }
  }
  return value;
}
