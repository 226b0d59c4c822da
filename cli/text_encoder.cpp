#include "cli/text_encoder.h"

#include <utility>

namespace ioswitch {

// The parts alike on every system; the converter itself is in posix/ and windows/.

void TextEncoder::append(TextView text, std::string& out) {
  StringSink sink(out);
  append_piece(text, sink);
  finish(sink);
}

void TextEncoder::append_piece(TextView piece, ByteSink& out) {
  if (piece.empty()) return;
  if (held_ != 0) {
    // The held half and the low half that begins this piece are one character; a held half
    // without its partner is an unpaired surrogate.
    const bool paired = is_low_surrogate(piece.front());
    const char16_t pair[2] = {std::exchange(held_, 0), paired ? piece.front() : u'\0'};
    encode(TextView(pair, paired ? 2 : 1), out);
    if (paired) piece.remove_prefix(1);
  }
  if (!piece.empty() && is_high_surrogate(piece.back())) {
    held_ = piece.back();
    piece.remove_suffix(1);
  }
  encode(piece, out);
}

void TextEncoder::finish(ByteSink& out) {
  if (held_ != 0) {
    const char16_t unpaired = std::exchange(held_, 0);
    encode(TextView(&unpaired, 1), out);
  }
  if (converter_) finish_shift(&out);
}

void TextEncoder::reset() {
  held_ = 0;
  if (converter_) finish_shift(nullptr);
}

void TextEncoder::encode(TextView text, ByteSink& out) {
  if (text.empty()) return;
  if (converter_) {
    convert(text, out);
    return;
  }
  // UTF-8, or 7-bit ASCII with "?", in pieces that fit the sink's hand-over.
  constexpr std::size_t kUnits = ByteSink::kMostBytesAtOnce / 3;
  char bytes[ByteSink::kMostBytesAtOnce];
  while (!text.empty()) {
    const TextView piece = text.substr(0, piece_length(text, kUnits));
    char* end = bytes;
    if (utf8_) {
      end = put_utf8(piece, bytes);
    } else {
      for (char16_t unit : piece) *end++ = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    out.put(std::string_view(bytes, static_cast<std::size_t>(end - bytes)));
    text.remove_prefix(piece.size());
  }
}

}  // namespace ioswitch
