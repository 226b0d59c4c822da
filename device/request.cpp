#include "device/request.h"

#include <cstdio>

namespace ioswitch::device {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view kSwitchPath = "/outputaccess";

// Where the PW value that starts at `from` ends: at the next "&"; without one, at the
// blank before the HTTP version, so that a password holding blanks is masked whole.
std::size_t password_end(std::string_view line, std::size_t from) {
  std::size_t amp = line.find('&', from);
  if (amp != std::string_view::npos) return amp;
  std::size_t blank = line.rfind(' ');
  if (blank != std::string_view::npos && blank >= from && line.substr(blank + 1).starts_with("HTTP/")) return blank;
  return line.size();
}

std::string mask_passwords(std::string_view line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    bool at_parameter = (line[i] == '?' || line[i] == '&') && equals_ignoring_case(line.substr(i + 1, 3), "pw=");
    if (!at_parameter) {
      out += line[i++];
      continue;
    }
    out.append(line.substr(i, 4));
    std::size_t start = i + 4;
    std::size_t end = password_end(line, start);
    if (end > start) out += "***";
    i = end;
  }
  return out;
}

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view first_line(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<RequestLine> parse_request_line(std::string_view line) {
  std::size_t first = line.find(' ');
  std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  RequestLine parsed{line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)};
  if (parsed.method.empty() || parsed.target.empty() || !parsed.version.starts_with("HTTP/")) return std::nullopt;
  return parsed;
}

std::optional<SwitchRequest> parse_switch_target(std::string_view target) {
  if (!target.starts_with(kSwitchPath)) return std::nullopt;
  target.remove_prefix(kSwitchPath.size());
  std::size_t question = target.find('?');
  SwitchRequest request{target.substr(0, question), std::nullopt, std::nullopt};
  if (question == std::string_view::npos) return request;

  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view parameter = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = parameter.substr(0, equals);
    std::string_view value = parameter.substr(equals + 1);
    if (equals_ignoring_case(name, "PW") && !request.password) request.password = value;
    if (equals_ignoring_case(name, "State") && !request.state) request.state = value;
  }
  return request;
}

std::string percent_decoded(std::string_view value) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && digit(value[i + 1]) >= 0 && digit(value[i + 2]) >= 0) {
      out += static_cast<char>(digit(value[i + 1]) * 16 + digit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string loggable(std::string_view line, std::size_t limit) {
  bool cut = line.size() > limit;
  std::string masked = mask_passwords(cut ? line.substr(0, limit) : line);
  std::string out;
  for (unsigned char c : masked) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (cut) out += "...";
  return out;
}

}  // namespace ioswitch::device
