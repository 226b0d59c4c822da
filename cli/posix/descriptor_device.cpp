#include "cli/posix/descriptor_device.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/posix/locale_text.h"
#include "exchange/transport/socket_error_codes.h"

namespace ioswitch {

ConsoleDevice::Kind DescriptorDevice::kind() {
  struct stat status {};
  if (!open_at_start_ || ::fstat(fd_, &status) != 0) return Kind::Missing;
  return S_ISCHR(status.st_mode) ? Kind::Character : Kind::Other;
}

std::string DescriptorDevice::charset() { return locale_charset(); }

int DescriptorDevice::write(std::string_view bytes) {
  if (!open_at_start_) return kNoValidOutput;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor left non-blocking (by a parent) whose reader is slower than we are: wait
      // until it takes more. Only a failed wait or write is a failure.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd writable{fd_, POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return console_error_code(errno);
        continue;
      }
      return console_error_code(errno);
    }
    // A write that takes nothing would repeat for ever; it means the medium is full.
    if (n == 0) return console_error_code(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Error numbers of a failed write and the codes they are reported under:
//
//   errno                          code    message
//   ENOENT                            2    Datei nicht gefunden
//   EMFILE, ENFILE                    4    Zu viele geöffnete Dateien
//   EACCES, EPERM                     5    Dateizugriff verweigert
//   ENOSPC, EDQUOT                  101    Zu wenig Speicherplatz
//   EBADF                           105    E/A-Fehler 105 (not open for writing: as when
//                                          there is no valid output at all)
//   EIO                              29    E/A-Fehler 29 (the device failed the write; its
//                                          own number 5 would read "access denied")
//   ENETDOWN, ENETUNREACH,        100xx    E/A-Fehler 100xx: the Windows Sockets numbers
//   ENOBUFS, EISCONN                       (socket_error_codes.h) the exchange prints too;
//                                          their own numbers 100, 101, 105, 106 belong to
//                                          other conditions above
//   any other (EPIPE, EFBIG, ...)  errno   E/A-Fehler <errno> (a file at its size limit, EFBIG,
//                                          reads "E/A-Fehler 27")
int console_error_code(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    case EBADF: return kNoValidOutput;
    case EIO: return 29;
    case ENETDOWN: return wsa::kNetworkDown;
    case ENETUNREACH: return wsa::kNetworkUnreachable;
    case ENOBUFS: return wsa::kNoBufferSpace;
    case EISCONN: return wsa::kAlreadyConnected;
    default: return error_number;
  }
}

}  // namespace ioswitch
