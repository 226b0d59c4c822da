// The opt-in trace of a run (IOSWITCH_TRACE=on): a line for every step, on standard error.
// While it is off there is no sink, and a point of the trace costs one test of a pointer:
// nothing is formatted, no byte written and no system call made. Every point is written as
//   if (tracing()) trace(u"..." + ...);
// so that its text is made only when there is a trace.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// Where the lines go; each is one line without its line end. Writing never raises, and a
// line that cannot be written is lost without changing anything else.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write_line(TextView line) noexcept = 0;
};

// The line makers are cold: kept apart from the code a run without the trace goes through, so
// that it touches no more of the program than before.
namespace trace_detail {
inline TraceSink* sink = nullptr;
[[gnu::cold]] void start(TraceSink* sink) noexcept;
[[gnu::cold]] void end() noexcept;
[[gnu::cold]] void set_password(TextView typed) noexcept;
[[gnu::cold]] std::int64_t milliseconds() noexcept;
}  // namespace trace_detail

inline bool tracing() noexcept { return trace_detail::sink != nullptr; }

// Turns the trace on for as long as it lives: the milliseconds of every line count from here.
// Lines written before the password is known (set_trace_password) are held, so that the
// password is masked in them as well; they go out when it is known, or when the trace ends.
class TraceScope {
 public:
  explicit TraceScope(TraceSink* sink) noexcept : on_(sink != nullptr) {
    if (on_) trace_detail::start(sink);
  }
  ~TraceScope() {
    if (on_) trace_detail::end();
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  bool on_;
};

// A line of the trace, with the milliseconds since the start in front; every occurrence of
// the password in it is replaced by "***". Only to be called while tracing().
[[gnu::cold]] void trace(TextView line) noexcept;
// The line that `make` gives, where making it may fail (memory that runs out while a failure is
// reported): a line that cannot be made is left out, and nothing else changes.
// Every point of the trace whose line is made of pieces goes through here, so that making it
// is out of the way of a run without the trace:
//   if (tracing()) trace_made([&] { return u"..." + decimal(n); });
template <typename Make>
[[gnu::cold, gnu::noinline]] void trace_made(Make make) noexcept {
  try {
    trace(make());
  } catch (...) {
  }
}
// A line that came from or went to the wire, behind `prefix`: printable ASCII as it is, every
// other byte as \xNN. The password's bytes, in each form it may take on the wire, are masked
// before that.
[[gnu::cold]] void trace_wire(TextView prefix, std::string_view bytes) noexcept;
// The same for a request line: the value after "PW=" up to the "&State=" after it is "***".
[[gnu::cold]] void trace_request_line(std::string_view bytes) noexcept;

// The password of the run, as typed; its form in the request (control characters
// percent-encoded, every character outside ASCII "?") is masked too. Sends the held lines.
inline void set_trace_password(TextView typed) noexcept {
  if (tracing()) trace_detail::set_password(typed);
}

// The milliseconds since the trace began; 0 while it is off.
inline std::int64_t trace_milliseconds() noexcept { return tracing() ? trace_detail::milliseconds() : 0; }

// Bytes received for the reply, counted while tracing, with the times of the first and the
// last.
[[gnu::cold]] void trace_received(std::size_t bytes) noexcept;
struct TraceReceived {
  std::uint64_t bytes = 0;
  std::int64_t first_ms = -1;
  std::int64_t last_ms = -1;
};
[[gnu::cold]] TraceReceived trace_received_so_far() noexcept;

// An address as text: dotted IPv4, or IPv6 in eight groups of hexadecimal digits.
[[gnu::cold]] Text address_text(bool ipv6, const std::uint8_t* bytes);

}  // namespace ioswitch
