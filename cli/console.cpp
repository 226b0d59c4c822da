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

namespace {

// A text written whole, handed over in pieces that never end between the halves of a pair.
class TextInPieces final : public TextSource {
 public:
  explicit TextInPieces(TextView text) : rest_(text) {}
  bool next(Text& piece) override {
    piece.assign(take());
    return !piece.empty();
  }
  bool next_utf8(std::string& out) override {
    if (rest_.empty()) return false;
    append_utf8(take(), out);
    return true;
  }
  std::size_t most_piece_units() const override { return Console::kPieceUnits; }

 private:
  TextView take() {
    const TextView piece = rest_.substr(0, piece_length(rest_, Console::kPieceUnits));
    rest_.remove_prefix(piece.size());
    return piece;
  }
  TextView rest_;
};

}  // namespace

void Console::open() { opened(); }

bool Console::opened() {
  if (open_) return true;
  const ConsoleDevice::Kind kind = device_.kind();
  if (kind == ConsoleDevice::Kind::Missing) {
    pending_ = kNoValidOutput;
    return false;
  }
  character_device_ = kind == ConsoleDevice::Kind::Character;
  encoder_ = std::make_unique<TextEncoder>(device_.charset());
  // Held from the start: a report line never needs more memory than this (see the driver),
  // and no piece of a body does.
  hold_room(kHeldPieceUnits);
  open_ = true;
  return true;
}

void Console::hold_room(std::size_t units) {
  if (units <= room_units_) return;
  // UTF-8 takes at most three bytes a unit; other sets go through the encoder's hand-overs.
  buffer_.reserve(capacity_ + std::max(3 * units, kMostBytesAtOnce));
  if (!encoder_->writes_utf8()) piece_.reserve(units);
  room_units_ = units;
}

void Console::write(TextView text) {
  if (text.empty()) return;
  TextInPieces pieces(text);
  write(pieces);
}

void Console::write(TextSource& text) {
  // Nothing more is written until a failed write has been reported, so that no output
  // continues past a hole.
  if (!opened() || pending_ != 0) return;
  // A source of longer pieces gets its room before its first piece.
  hold_room(text.most_piece_units());
  if (encoder_->writes_utf8()) {
    // UTF-8 comes straight from the source, by its shortest way, into the room held for it.
    for (;;) {
      const std::string_view as_is = text.next_utf8_as_is();
      if (!as_is.empty()) {
        write_as_is(as_is);
        if (pending_ != 0) return;
        continue;
      }
      if (buffer_.capacity() - buffer_.size() < 3 * room_units_) write_out();
      if (pending_ != 0 || !text.next_utf8(buffer_)) return;
      if (buffer_.size() >= capacity_) write_out();
    }
  }
  // Converted piece by piece straight into the buffer, so that a long body never exists a
  // second time as bytes.
  while (text.next(piece_)) {
    encoder_->append_piece(piece_, *this);
    if (buffer_.size() >= capacity_) write_out();
    if (pending_ != 0) {
      // The rest of the text goes with the failed write. The encoder returns to its initial
      // state, so that the text after the report does not go on in a shift that was lost.
      encoder_->reset();
      return;
    }
  }
  encoder_->finish(*this);
  if (buffer_.size() >= capacity_) write_out();
}

void Console::write_as_is(std::string_view bytes) {
  // A short stretch joins the held bytes where it fits; a long one goes to the device in one
  // write, without a copy, after what is held.
  if (bytes.size() < capacity_ && bytes.size() <= buffer_.capacity() - buffer_.size()) {
    buffer_ += bytes;
    if (buffer_.size() >= capacity_) write_out();
    return;
  }
  write_out();
  if (pending_ != 0) return;
  const int code = device_.write(bytes);
  if (code != 0) pending_ = code;
}

void Console::end_line() {
  if (!opened() || pending_ != 0) return;
  put("\r\n");
  if (buffer_.size() >= capacity_) write_out();
  // A console shows every line as soon as it is complete.
  if (character_device_) write_out();
}

void Console::put(std::string_view bytes) {
  if (pending_ == 0 && buffer_.capacity() - buffer_.size() < bytes.size()) write_out();
  if (pending_ == 0) buffer_ += bytes;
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
