// Console text out: texts to the bytes of the console's character set.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// Where an encoder's bytes go, at most kMostBytesAtOnce at a time, so that a buffer of fixed
// room can take them, writing out what it holds between two hand-overs.
class ByteSink {
 public:
  static constexpr std::size_t kMostBytesAtOnce = 4096;
  virtual void put(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// A sink that appends to a string.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void put(std::string_view bytes) override { out_ += bytes; }

 private:
  std::string& out_;
};

// Text to the bytes of one character set, chosen once. A character the set lacks becomes
// its best-fit substitute where the converter has one, else "?". UTF-8 needs no converter.
class TextEncoder {
 public:
  // Raises std::bad_alloc where memory is too short to open the system's converter.
  explicit TextEncoder(const std::string& charset);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  // Appends the bytes of the text to out, ending in the set's initial shift state.
  void append(TextView text, std::string& out);
  // The same for a text given in pieces: each piece in turn, then finish. A piece may end
  // between the two halves of a surrogate pair: the high half waits for the next piece.
  void append_piece(TextView piece, ByteSink& out);
  void finish(ByteSink& out);
  // Back to the initial state, dropping what the text so far still owed.
  void reset();
  // Whether the set is UTF-8, whose bytes a text source can give directly.
  bool writes_utf8() const { return utf8_; }

 private:
  // A piece that holds no half of a pair at either end.
  void encode(TextView text, ByteSink& out);
  // The system's converter on such a piece, and its return to the initial shift state.
  void convert(TextView text, ByteSink& out);
  void finish_shift(ByteSink* out);

  bool utf8_;
  char16_t held_ = 0;  // a high surrogate at the end of a piece
  struct Converter;
  std::unique_ptr<Converter> converter_;  // none: 7-bit ASCII with "?"
};

}  // namespace ioswitch
