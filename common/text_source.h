// Text handed over in pieces, so that a long text never has to exist whole.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// A text taken piece by piece, in order. Both ways of taking it give the same text: a reader
// uses one of them from the first piece to the last.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Replaces `piece` with the next piece; false (and `piece` empty) once the text is used up.
  // A surrogate pair may be split between two pieces. Where `piece` has a capacity of
  // most_piece_units(), this takes no memory.
  virtual bool next(Text& piece) = 0;
  // Appends the next piece as UTF-8 to `out`, an unpaired surrogate as U+FFFD, exactly as
  // append_utf8 would encode the whole text; false once the text is used up. It needs at
  // most three bytes a unit of most_piece_units() free past the end of `out` (no more
  // capacity than that), so that where `out` has that room it takes no memory.
  virtual bool next_utf8(std::string& out) = 0;
  // On the UTF-8 way, before next_utf8: the next stretch of the text where its bytes are
  // already its UTF-8, long enough to be written as they are; empty where there is none,
  // and then next_utf8 goes on. The bytes stay valid as long as the source.
  virtual std::string_view next_utf8_as_is() { return {}; }
  // The most units of one piece.
  virtual std::size_t most_piece_units() const = 0;
};

}  // namespace ioswitch
