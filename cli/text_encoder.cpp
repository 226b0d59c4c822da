#include "cli/text_encoder.h"

namespace ioswitch {

// The parts alike on every system; the converter itself is in posix/ and windows/.

void TextEncoder::append(TextView text, std::string& out) {
  append_piece(text, out);
  finish(out);
}

void TextEncoder::append_piece(TextView text, std::string& out) {
  if (utf8_) {
    append_utf8(text, out);
    return;
  }
  if (!converter_) {
    for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return;
  }
  convert(text, out);
}

}  // namespace ioswitch
