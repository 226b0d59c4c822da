// What the simulated device reads from one request head: the request line, the switch
// it asks for, and the form in which the line may be written to the log.
// Pure functions on bytes; the socket side lives in serve.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ioswitch::device {

// Whether two texts are equal but for the case of the ASCII letters.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// The first line of a head, without its line end.
std::string_view first_line(std::string_view head);

struct RequestLine {
  std::string_view method;
  std::string_view target;
  std::string_view version;
};

// Cut at the first and the last blank, so that a target holding blanks (a password
// sent unescaped) stays whole. Empty when the line has no two blanks or the last
// word is not an HTTP version.
std::optional<RequestLine> parse_request_line(std::string_view line);

struct SwitchRequest {
  std::string_view output;                   // the text after "/outputaccess", up to "?"
  std::optional<std::string_view> password;  // the value of PW=
  std::optional<std::string_view> state;     // the value of State=
};

// A target of the form /outputaccessN?name=value&...; empty for every other path.
// Values run up to the next "&" and are kept as sent, because ioswitch sends them as they
// were typed. Parameter names match without regard to ASCII case; the first occurrence
// counts.
std::optional<SwitchRequest> parse_switch_target(std::string_view target);

// The value with each "%" and two hexadecimal digits replaced by the byte they name, as
// other HTTP clients (curl) send a blank ("two%20words"); any other "%" stays as it is.
std::string percent_decoded(std::string_view value);

// The line as the log shows it: every non-empty PW value replaced by "***", and
// control characters, the backslash and bytes above 0x7E escaped, so that neither the
// password nor a terminal escape sequence reaches the log. Longer lines are cut at
// `limit` bytes and end in "...".
std::string loggable(std::string_view line, std::size_t limit = 512);

}  // namespace ioswitch::device
