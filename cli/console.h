// The console channel: texts in, bytes of the console's character set out, lines ended by CR LF.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "cli/text_encoder.h"
#include "common/text.h"
#include "common/text_source.h"

namespace ioswitch {

// Where the console's bytes go: a descriptor of the process, or a fake in tests.
class ConsoleDevice {
 public:
  enum class Kind { Missing, Character, Other };  // Missing: there is no valid output
  virtual ~ConsoleDevice() = default;
  // Asked when the channel opens.
  virtual Kind kind() = 0;
  virtual std::string charset() = 0;
  // Writes every byte; returns 0, or the code of the failed write (see console_error_message).
  virtual int write(std::string_view bytes) = 0;
};

// The message that belongs to a code.
Text console_error_message(int code);

// Writes a line of text, ended by CR LF, to a device in its character set, at once and unbuffered:
// for standard error, whose lines must never wait. A failed write is not reported.
void write_error_line(ConsoleDevice& device, TextView line);

// The code pending when there is no valid output to open.
inline constexpr int kNoValidOutput = 105;

class Console : private ByteSink {
 public:
  static constexpr std::size_t kDefaultCapacity = 16384;
  // Text units a text written whole is taken in at a time.
  static constexpr std::size_t kPieceUnits = 8192;
  // Text units of the longest piece whose room is held from the opening on: a body's piece
  // (BodyDecoder) fits, which the driver has the compiler check.
  static constexpr std::size_t kHeldPieceUnits = 32768;
  explicit Console(ConsoleDevice& device, std::size_t capacity = kDefaultCapacity);
  ~Console();

  // Asks the device and readies the channel, unless done: its room, its encoder. Writing
  // opens the channel too; opening it first, while memory is plentiful, means that no write
  // needs memory.
  void open();
  // Converts the text and holds its bytes; an empty text writes nothing.
  void write(TextView text);
  // The same for a text taken from its source piece by piece, as it is converted.
  void write(TextSource& text);
  // Appends CR LF; a character device receives the held bytes at once.
  void end_line();
  // Writes out what is held, then raises EInOutError for a pending error code and clears it.
  void check();
  // At program end: writes out what is still held; a failure of this write is not reported.
  void write_out_at_end();

 private:
  bool opened();
  // Room for pieces of `units` units, on every way to the device.
  void hold_room(std::size_t units);
  // The bytes of the encoder and the line ends: written out first where they would not fit.
  void put(std::string_view bytes) override;
  void write_out();
  // Bytes that are already the console's UTF-8.
  void write_as_is(std::string_view bytes);

  ConsoleDevice& device_;
  std::size_t capacity_;
  bool open_ = false;
  bool character_device_ = false;
  std::unique_ptr<TextEncoder> encoder_;
  std::string buffer_;
  Text piece_;                  // a piece of text on its way to the encoder
  std::size_t room_units_ = 0;  // the longest piece the room is held for
  int pending_ = 0;
};

}  // namespace ioswitch
