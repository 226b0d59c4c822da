#include "cli/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/failures.h"

namespace ioswitch {

ConsoleDevice::Kind DescriptorDevice::kind() {
  struct stat status {};
  if (!open_at_start_ || ::fstat(fd_, &status) != 0) return Kind::Missing;
  return S_ISCHR(status.st_mode) ? Kind::Character : Kind::Other;
}

std::string DescriptorDevice::charset() { return locale_charset(); }

int DescriptorDevice::write(std::string_view bytes) {
  if (!open_at_start_) return EBADF;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would repeat for ever; it means the medium is full.
    if (n == 0) return ENOSPC;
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
//   ENETDOWN, ENETUNREACH,        10050,   E/A-Fehler 100xx: the socket error numbers the
//   ENOBUFS, EISCONN       10051, 10055,   exchange prints too; their own numbers 100, 101,
//                                 10056    105, 106 belong to other conditions above
//   any other (EPIPE, EFBIG, ...)  errno   E/A-Fehler <errno>
int console_error_code(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: return 5;
    case ENOSPC: case EDQUOT: return 101;
    case EBADF: return kNoValidOutput;
    case EIO: return 29;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    default: return error_number;
  }
}

Text console_error_message(int code) {
  switch (code) {
    case 2: return u"Datei nicht gefunden";
    case 3: return u"Ung\u00FCltiger Dateiname";
    case 4: return u"Zu viele ge\u00F6ffnete Dateien";
    case 5: return u"Dateizugriff verweigert";
    case 100: return u"Versuch hinter dem Dateiende zu lesen";
    case 101: return u"Zu wenig Speicherplatz";
    case 106: return u"Ung\u00FCltige numerische Eingabe";
    default: return u"E/A-Fehler " + decimal(code);
  }
}

Console::Console(ConsoleDevice& device, std::size_t capacity) : device_(device), capacity_(capacity) {}

Console::~Console() = default;

bool Console::open() {
  if (open_) return true;
  const ConsoleDevice::Kind kind = device_.kind();
  if (kind == ConsoleDevice::Kind::Missing) {
    pending_ = kNoValidOutput;
    return false;
  }
  character_device_ = kind == ConsoleDevice::Kind::Character;
  encoder_ = std::make_unique<TextEncoder>(device_.charset());
  open_ = true;
  return true;
}

void Console::write(TextView text) {
  if (text.empty() || !open()) return;
  // Nothing more is written until a failed write has been reported, so that no output
  // continues past a hole.
  if (pending_ != 0) return;
  // Converted in pieces straight into the buffer, so that a long body never exists a
  // second time as bytes.
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), kPieceUnits);
    if (size < text.size() && text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF) ++size;
    encoder_->append_piece(text.substr(0, size), buffer_);
    text.remove_prefix(size);
    if (buffer_.size() >= capacity_) write_out();
    if (pending_ != 0) return;
  }
  encoder_->finish(buffer_);
  if (buffer_.size() >= capacity_) write_out();
}

void Console::end_line() {
  if (!open() || pending_ != 0) return;
  hold("\r\n");
  // A console shows every line as soon as it is complete.
  if (character_device_) write_out();
}

void Console::hold(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= capacity_) write_out();
}

void Console::write_out() {
  if (buffer_.empty()) return;
  const int error_number = device_.write(buffer_);
  buffer_.clear();
  if (error_number != 0) pending_ = console_error_code(error_number);
}

void Console::check() {
  // What is held is written out before the check, so that a failed write is reported here
  // rather than lost unreported at program end.
  if (pending_ == 0) write_out();
  if (pending_ == 0) return;
  const int code = pending_;
  pending_ = 0;
  throw EInOutError(code, console_error_message(code));
}

void Console::write_out_at_end() {
  if (!buffer_.empty()) device_.write(buffer_);
  buffer_.clear();
}

}  // namespace ioswitch
