#include "cli/console.h"

#include <algorithm>
#include <utility>

#include "common/failures.h"

namespace ioswitch {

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

void write_error_line(ConsoleDevice& device, TextView line) {
  std::string bytes;
  TextEncoder(device.charset()).append(line, bytes);
  bytes += "\r\n";
  device.write(bytes);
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
  // Held from the start: a report line never needs more memory than this (see the driver).
  buffer_.reserve(capacity_);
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
    // A piece never ends between the two halves of a surrogate pair.
    if (size < text.size() && (text[size - 1] & 0xFC00) == 0xD800 && (text[size] & 0xFC00) == 0xDC00) ++size;
    encoder_->append_piece(text.substr(0, size), buffer_);
    text.remove_prefix(size);
    if (buffer_.size() >= capacity_) write_out();
    if (pending_ != 0) {
      // The rest of the text goes with the failed write. The encoder returns to its initial
      // state, so that the text after the report does not go on in a shift that was lost.
      std::string dropped;
      encoder_->finish(dropped);
      return;
    }
  }
  encoder_->finish(buffer_);
  if (buffer_.size() >= capacity_) write_out();
}

void Console::write(TextSource& text) {
  if (!open() || pending_ != 0) return;
  if (encoder_->writes_utf8()) {
    // UTF-8 comes straight from the source, by its shortest way.
    while (text.next_utf8(buffer_)) {
      if (buffer_.size() >= capacity_) write_out();
      if (pending_ != 0) return;
    }
    return;
  }
  Text piece;
  char16_t held = 0;  // a high surrogate at the end of a piece waits for its low half
  bool any = false;
  while (text.next(piece)) {
    if (held != 0) piece.insert(piece.begin(), std::exchange(held, 0));
    if (!piece.empty() && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) {
      held = piece.back();
      piece.pop_back();
    }
    any = any || !piece.empty();
    encoder_->append_piece(piece, buffer_);
    if (buffer_.size() >= capacity_) write_out();
    if (pending_ != 0) return;
  }
  if (held != 0) {
    encoder_->append_piece(TextView(&held, 1), buffer_);
    any = true;
  }
  if (any) encoder_->finish(buffer_);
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
  const int code = device_.write(buffer_);
  buffer_.clear();
  if (code != 0) pending_ = code;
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
