/*
 * Probes each standard descriptor with fcntl, where EBADF alone means closed, and opens /dev/null
 * in the gaps.
 */
#include "cli/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ioswitch {

StandardDescriptors guard_standard_descriptors() {
  bool open_at_start[3];
  for (int fd = 0; fd < 3; ++fd) {
    open_at_start[fd] = ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
    if (open_at_start[fd]) continue;
    const int stand_in = ::open("/dev/null", O_RDWR);
    // open returns the lowest free number, usually fd itself, which must then stay open.
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
  return {.output_open = open_at_start[1], .error_open = open_at_start[2]};
}

}  // namespace ioswitch
