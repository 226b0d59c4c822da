#include "common/ip_address.h"

#include <algorithm>

#include "common/integer_text.h"

namespace ioswitch {

std::optional<std::array<std::uint8_t, 4>> ipv4_address(TextView host) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t part = 0; part < 4; ++part) {
    const std::size_t dot = host.find(u'.');
    if ((dot == TextView::npos) != (part == 3)) return std::nullopt;
    const auto value = parse_int32(trim(host.substr(0, dot)));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    bytes[part] = static_cast<std::uint8_t>(*value);
    if (dot != TextView::npos) host.remove_prefix(dot + 1);
  }
  return bytes;
}

std::optional<std::array<std::uint8_t, 16>> ipv6_address(TextView host) {
  // Up to eight groups of one to four hex digits, one "::" standing for the zero groups left
  // out, and optionally a dotted IPv4 address (decimal, no leading zeros) as the last two.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;            // bytes written so far
  std::size_t gap = TextView::npos;  // where "::" stands, in bytes
  std::size_t at = 0;
  if (host.substr(0, 2) == u"::") {
    gap = 0;
    at = 2;
  } else if (!host.empty() && host[0] == u':') {
    return std::nullopt;
  }
  while (at < host.size()) {
    if (filled == 16) return std::nullopt;
    // An IPv4 tail: the rest holds a dot before any further colon.
    const std::size_t colon = host.find(u':', at);
    const std::size_t dot = host.find(u'.', at);
    if (dot != TextView::npos && dot < colon) {
      if (filled > 12 || colon != TextView::npos) return std::nullopt;
      std::size_t part = 0;
      for (; part < 4; ++part) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < host.size() && host[at] >= u'0' && host[at] <= u'9') {
          if (digits > 0 && value == 0) return std::nullopt;
          value = value * 10 + (host[at++] - u'0');
          if (value > 255) return std::nullopt;
          ++digits;
        }
        if (digits == 0) return std::nullopt;
        bytes[filled++] = static_cast<std::uint8_t>(value);
        if (part < 3 && (at == host.size() || host[at++] != u'.')) return std::nullopt;
      }
      if (at != host.size()) return std::nullopt;
      break;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    for (; at < host.size() && host[at] != u':'; ++at, ++digits) {
      const char16_t c = host[at];
      unsigned digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else return std::nullopt;
      if (digits == 4) return std::nullopt;
      value = value * 16 + digit;
    }
    if (digits == 0) return std::nullopt;
    bytes[filled++] = static_cast<std::uint8_t>(value >> 8);
    bytes[filled++] = static_cast<std::uint8_t>(value & 0xFF);
    if (at == host.size()) break;
    ++at;  // the colon
    if (at < host.size() && host[at] == u':') {
      if (gap != TextView::npos) return std::nullopt;
      gap = filled;
      ++at;
    } else if (at == host.size()) {
      return std::nullopt;  // a single colon at the end
    }
  }
  if (gap == TextView::npos) {
    if (filled != 16) return std::nullopt;
  } else {
    if (filled == 16) return std::nullopt;  // "::" must stand for at least one group
    std::move_backward(bytes.begin() + gap, bytes.begin() + filled, bytes.end());
    std::fill(bytes.begin() + gap, bytes.begin() + gap + (16 - filled), 0);
  }
  return bytes;
}

}  // namespace ioswitch
