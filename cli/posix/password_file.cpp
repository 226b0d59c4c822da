/*
 * Opens the named file, gathers bytes until the first line is complete, the size limit is reached
 * or the file ends, then leaves byte-order marks and decoding to password_line.
 */
#include "cli/password_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/console.h"
#include "cli/posix/descriptor_device.h"
#include "cli/posix/locale_text.h"
#include "cli/text_encoder.h"
#include "common/failures.h"

namespace ioswitch {

namespace {

// A missing file (ENOENT) raises code 2, an unreadable one (EACCES) code 5.
[[noreturn]] void raise_file_error(int error_number) {
  const int code = console_error_code(error_number);
  throw EInOutError(code, console_error_message(code));
}

}  // namespace

Text read_password_file(TextView path) {
  std::string name;
  TextEncoder(locale_charset()).append(path, name);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_file_error(errno);
  std::string bytes;
  char buffer[4096];
  // After 10 bytes without a line end, the next search starts at 10.
  for (std::size_t looked_at = 0; bytes.size() < kPasswordFileLimit && !holds_first_line(bytes, looked_at);) {
    looked_at = bytes.size();
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may change errno.
      const int error_number = errno;
      ::close(fd);
      raise_file_error(error_number);
    }
    // A last line without LF still counts; an empty file gives an empty password.
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return password_line(bytes, [](std::string_view other) { return decode_bytes(other, locale_charset()); });
}

}  // namespace ioswitch
