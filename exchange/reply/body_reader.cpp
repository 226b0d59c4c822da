#include "exchange/reply/body_reader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/failures.h"
#include "common/integer_text.h"
#include "common/trace.h"
#include "exchange/reply/line_reader.h"
#include "exchange/reply/reply_head.h"

namespace ioswitch {

namespace {

// Where the body's bytes go: into the reply up to a limit; what lies beyond it is read and
// dropped, so that a body that is never shown costs no memory however long it runs.
struct BodySink {
  BodyBytes& bytes;
  std::size_t keep_at_most;
  bool unlimited() const { return keep_at_most == SIZE_MAX; }
  std::size_t take(InputBuffer& input, std::size_t limit) {
    const std::size_t room = keep_at_most - std::min(keep_at_most, bytes.size());
    const std::size_t kept = input.take(bytes, std::min(limit, room));
    return kept + input.skip(limit - kept);
  }
};

// Makes room for the bytes that have arrived. An announced size is grown towards in steps
// of eight, so that a long body is not copied over and over, yet never reserved far ahead of
// what came: an announcement that is false costs no memory. Without one (0) the block doubles.
void make_room(BodyBytes& body, std::size_t arrived, std::uint64_t announced) {
  const std::size_t needed = body.size() + arrived;
  if (needed <= body.capacity()) return;
  const std::uint64_t ahead = std::min<std::uint64_t>(body.size() + announced, std::uint64_t{needed} * 8);
  body.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(needed, ahead)));
}

// Moves up to `count` unread bytes to the body, making room for them first where it is kept
// whole; returns how many it took.
std::size_t take_unread(InputBuffer& input, BodySink& body, std::uint64_t count, std::uint64_t announced) {
  if (body.unlimited()) make_room(body.bytes, std::min<std::uint64_t>(input.unread().size(), count), announced);
  return body.take(input, count > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(count));
}

// Receives up to `count` more bytes of the body: straight into its block where it is kept
// whole and the input buffer is used up, else through the input buffer. Up to `beyond`
// bytes after them may come in the same receive, to the input buffer. Returns how many
// bytes came to the body; 0 when the peer closed first.
std::size_t receive_body(InputBuffer& input, BodySink& body, std::uint64_t count, std::uint64_t announced,
                         std::size_t beyond) {
  if (body.unlimited() && input.unread().empty()) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, InputBuffer::kBodyReceiveSize));
    make_room(body.bytes, wanted + beyond, announced);
    return input.receive_into(body.bytes, wanted, wanted < count ? 0 : beyond);
  }
  if (!input.receive_more()) return 0;
  return take_unread(input, body, count, announced);
}

// Moves `count` bytes to the body as they arrive; false when the peer closed first. The
// receive that brings the last of them may bring up to `beyond` bytes after them too.
bool read_counted(InputBuffer& input, BodySink& body, std::uint64_t count, std::size_t beyond = 0) {
  count -= take_unread(input, body, count, count);
  while (count > 0) {
    const std::size_t received = receive_body(input, body, count, count, beyond);
    if (received == 0) return false;
    count -= received;
  }
  return true;
}

void read_to_close(InputBuffer& input, BodySink& body) {
  take_unread(input, body, UINT64_MAX, 0);
  while (receive_body(input, body, UINT64_MAX, 0, 0) > 0) {
  }
}

EIdConnClosedGracefully closed() { return EIdConnClosedGracefully(kConnClosedGracefully); }

void read_chunked(InputBuffer& input, Reply& reply, BodySink& body) {
  // A body kept whole goes straight into its block; the lines around its chunks come in
  // small receives, so that little of it passes through the input buffer.
  struct LinesOnly {
    InputBuffer& input;
    ~LinesOnly() { input.receive_lines_only(false); }
  } lines_only{input};
  input.receive_lines_only(body.unlimited());
  for (;;) {
    const std::uint64_t size = chunk_size_of(read_line(input));
    if (size == 0) break;
    // The chunk's line end and the next size line come with its last bytes.
    if (!read_counted(input, body, size, InputBuffer::kLineReceiveSize)) throw closed();
    read_line(input);  // the line end after the chunk, whatever it holds
  }
  for (Text line = read_line(input); !line.empty(); line = read_line(input)) add_header_line(reply, std::move(line));
}

// Finds a byte mark in a stream of bytes fed piecewise, in time linear in the bytes fed.
// A mark character above 0x7F stands for any byte 0x80..0xFF, as the header line that
// carried it turned every such byte into U+FFFD.
class MarkFinder {
 public:
  explicit MarkFinder(TextView mark) : fallback_(mark.size() + 1, 0) {
    for (const char16_t c : mark) mark_.push_back(c < 0x80 ? static_cast<unsigned char>(c) : 0x80);
    std::size_t k = 0;
    for (std::size_t i = 1; i < mark_.size(); ++i) {
      while (k > 0 && mark_[i] != mark_[k]) k = fallback_[k];
      if (mark_[i] == mark_[k]) ++k;
      fallback_[i + 1] = k;
    }
  }
  // The bytes of `bytes` up to and including the end of the mark; npos when it is not there yet.
  std::size_t feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      const unsigned char c = b < 0x80 ? b : 0x80;
      while (matched_ > 0 && mark_[matched_] != c) matched_ = fallback_[matched_];
      if (mark_[matched_] == c) ++matched_;
      if (matched_ == mark_.size()) return i + 1;
    }
    return std::string_view::npos;
  }

 private:
  std::vector<unsigned char> mark_;
  std::vector<std::size_t> fallback_;
  std::size_t matched_ = 0;
};

void read_multipart(InputBuffer& input, const Reply& reply, BodySink& body) {
  Text mark(u"--");
  mark += header_parameter(reply.head.media_type, u"boundary").value_or(Text());
  mark += u"--";
  MarkFinder finder(mark);
  for (;;) {
    const std::size_t end = finder.feed(input.unread());
    if (end != std::string_view::npos) {
      body.take(input, end);
      break;
    }
    body.take(input, SIZE_MAX);
    if (!input.receive_more()) return;
  }
  next_line(input);  // the rest of the closing boundary's line; a close here ends the body as well
}

}  // namespace

std::uint64_t chunk_size_of(TextView line) {
  const TextView size = trim(line.substr(0, line.find(u';')));
  Text hex(u"$");
  hex += size;
  const std::int64_t value = parse_int64(hex).value_or(0);
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

bool is_chunked(const Reply& reply) { return ascii_lower(reply.head.transfer_coding).find(u"chunked") != Text::npos; }

void read_body(InputBuffer& input, Reply& reply, std::size_t keep_at_most) {
  BodySink body{reply.body, keep_at_most};
  if (is_chunked(reply)) {
    if (tracing()) trace(u"Rumpf: in Chunks (Transfer-Encoding: chunked)");
    read_chunked(input, reply, body);
  } else if (reply.head.content_length) {
    if (tracing())
      trace_made([&] { return u"Rumpf: " + decimal(*reply.head.content_length) + u" Bytes laut Content-Length"; });
    if (!read_counted(input, body, static_cast<std::uint64_t>(*reply.head.content_length)) && input.short_bodies_fail())
      throw closed();
  } else if (media_type_is(reply.head.media_type, u"multipart")) {
    if (tracing()) trace(u"Rumpf: bis zur schlie\u00DFenden Grenze des multipart-Inhalts");
    read_multipart(input, reply, body);
  } else {
    if (tracing()) trace(u"Rumpf: bis die Verbindung geschlossen wird");
    read_to_close(input, body);
  }
}

}  // namespace ioswitch
