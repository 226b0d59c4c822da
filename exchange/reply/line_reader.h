// Reading one line of a reply: up to LF, one CR before it dropped, at most
// kMaxLineBytes bytes before the LF (a dropped CR counted).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "exchange/reply/input_buffer.h"

namespace ioswitch {

inline constexpr std::size_t kMaxLineBytes = 16384;

// What the buffered bytes hold, without any I/O.
struct LineScan {
  enum class Status { Complete, Incomplete, TooLong };
  Status status;
  std::size_t length = 0;    // Complete: the bytes of the line, CR and LF excluded
  std::size_t consumed = 0;  // Complete: the bytes up to and including the LF
};
// `from`: how many leading bytes are already known to hold no LF.
LineScan scan_line(std::string_view bytes, std::size_t from = 0);

// Bytes 0x00..0x7F as themselves, 0x80..0xFF as U+FFFD.
Text line_text(std::string_view bytes);

// The next line; nullopt when the peer closed the connection before its LF (the
// unfinished bytes stay unread). Raises EIdReadLnMaxLineLengthExceeded as soon as
// the line is known to be too long, and socket errors.
std::optional<Text> next_line(InputBuffer& input);
// As next_line, but a close before the LF raises EIdConnClosedGracefully.
Text read_line(InputBuffer& input);

}  // namespace ioswitch
