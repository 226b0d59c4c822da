/*
 * Cuts lines from the front of the input buffer. scan_line searches for the LF, next_line receives
 * until it is found, and read_line turns a close before it into an exception. Bytes are consumed
 * only with a complete line.
 */
#include "exchange/reply/line_reader.h"

#include "common/failures.h"
#include "common/trace.h"

namespace ioswitch {

LineScan scan_line(std::string_view bytes, std::size_t from) {
  const std::size_t lf = bytes.find('\n', from);
  // 16384 bytes without an LF may still be a full-length line whose LF comes next; one more
  // cannot.
  if (lf == std::string_view::npos)
    return {bytes.size() > kMaxLineBytes ? LineScan::Status::TooLong : LineScan::Status::Incomplete};
  if (lf > kMaxLineBytes) return {LineScan::Status::TooLong};
  const std::size_t length = (lf > 0 && bytes[lf - 1] == '\r') ? lf - 1 : lf;
  return {LineScan::Status::Complete, length, lf + 1};
}

Text line_text(std::string_view bytes) { return from_ascii(bytes); }

std::optional<Text> next_line(InputBuffer& input) {
  std::size_t scanned = 0;
  for (;;) {
    // Fetched anew each round, as receive_more moves the unread bytes.
    const std::string_view bytes = input.unread();
    const LineScan scan = scan_line(bytes, scanned);
    switch (scan.status) {
      case LineScan::Status::Complete: {
        if (tracing()) trace_wire(u"< ", bytes.substr(0, scan.length));
        Text line = line_text(bytes.substr(0, scan.length));
        input.consume(scan.consumed);
        return line;
      }
      case LineScan::Status::TooLong: throw EIdReadLnMaxLineLengthExceeded(kMaxLineLengthExceeded);
      case LineScan::Status::Incomplete:
        // Counted from the first unread byte, so it stays right after that move.
        scanned = bytes.size();
        if (!input.receive_more()) return std::nullopt;
        break;
    }
  }
}

Text read_line(InputBuffer& input) {
  std::optional<Text> line = next_line(input);
  if (!line) throw EIdConnClosedGracefully(kConnClosedGracefully);
  return std::move(*line);
}

}  // namespace ioswitch
