// A body's bytes to text in pieces of a few KiB, so that the text of a long body never
// exists whole. Never raises but for memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/text_source.h"
#include "exchange/body/charset_decoding.h"

namespace ioswitch {

class SystemDecoder;

// The text of `bytes` by `decoding`, piece by piece: the pieces together are exactly the
// text that decoding the bytes in one go gives, wherever the pieces end. A piece never ends
// inside a multi-byte sequence, a 16-bit unit or a surrogate pair; the system's converter
// carries its state from one piece to the next and closes it once, at the end. The bytes
// must outlive the decoder.
class BodyDecoder final : public TextSource {
 public:
  // Bytes taken for one piece (a little more where a sequence would be cut).
  static constexpr std::size_t kPieceBytes = 16384;
  // Units a piece may have past its bytes (see most_piece_units).
  static constexpr std::size_t kPieceSlack = 64;

  BodyDecoder(std::string_view bytes, TextDecoding decoding, std::size_t piece_bytes = kPieceBytes);
  ~BodyDecoder() override;
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  bool next(Text& piece) override;
  bool next_utf8(std::string& out) override;
  // A run of ASCII (byte per character and ASCII forms) or of valid UTF-8 (UTF-8 form) of at
  // least a piece's bytes, as long as it goes on.
  std::string_view next_utf8_as_is() override;
  // The piece's bytes and what a sequence cut short, a held surrogate and the system
  // converter's close add to them.
  std::size_t most_piece_units() const override;

 private:
  std::string_view take_piece();
  bool next_from_system(Text& piece);

  std::string_view rest_;
  TextDecoding::Form form_;
  std::size_t piece_bytes_;
  std::size_t most_piece_units_;
  std::unique_ptr<SystemDecoder> system_;  // Form::System only
  bool system_closed_ = false;
  char16_t held_ = 0;  // a high surrogate that the next piece of the system's text pairs
  Text scratch_;       // the system's text on the UTF-8 way, used up to scratch_at_
  std::size_t scratch_at_ = 0;
};

// The whole text of `bytes` at once, for what is short (a failing reply's kept start) and
// for comparison in tests.
Text decode_text(std::string_view bytes, TextDecoding decoding);

}  // namespace ioswitch
