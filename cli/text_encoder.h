// Console text out: texts to the bytes of the console's character set.
#pragma once

#include <memory>
#include <string>

#include "common/text.h"

namespace ioswitch {

// Text to the bytes of one character set, chosen once. A character the set lacks becomes
// its best-fit substitute where the converter has one, else "?". UTF-8 needs no converter.
class TextEncoder {
 public:
  explicit TextEncoder(const std::string& charset);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  // Appends the bytes of the text to out, ending in the set's initial shift state.
  void append(TextView text, std::string& out);
  // The same for a text given in pieces: each piece in turn, then finish. A piece must not
  // end between the two halves of a surrogate pair.
  void append_piece(TextView piece, std::string& out);
  void finish(std::string& out);
  // Whether the set is UTF-8, whose bytes a text source can give directly.
  bool writes_utf8() const { return utf8_; }

 private:
  // The system's converter on a piece of text.
  void convert(TextView text, std::string& out);

  bool utf8_;
  struct Converter;
  std::unique_ptr<Converter> converter_;  // none: 7-bit ASCII with "?"
};

}  // namespace ioswitch
