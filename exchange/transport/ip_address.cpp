/*
 * Turns a host's text into the raw bytes of an IPv4 or IPv6 address, or into nothing when the text
 * is not one.
 */
#include "exchange/transport/ip_address.h"

#include <arpa/inet.h>

#include <string>

#include "common/integer_text.h"

namespace ioswitch {

std::optional<std::array<std::uint8_t, 4>> ipv4_address(TextView host) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t part = 0; part < 4; ++part) {
    const std::size_t dot = host.find(u'.');
    // A dot must follow each of the first three parts and not the fourth, so "1.2.3" and
    // "1.2.3.4.5" both end here.
    if ((dot == TextView::npos) != (part == 3)) return std::nullopt;
    const auto value = parse_int32(trim(host.substr(0, dot)));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    bytes[part] = static_cast<std::uint8_t>(*value);
    if (dot != TextView::npos) host.remove_prefix(dot + 1);
  }
  return bytes;
}

std::optional<std::array<std::uint8_t, 16>> ipv6_address(TextView host) {
  // Only printable ASCII can form an address; anything else must not reach the C string.
  std::string ascii;
  for (char16_t c : host) {
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  std::array<std::uint8_t, 16> bytes{};
  // inet_pton returns 0 for text that is no address, so only 1 counts.
  if (::inet_pton(AF_INET6, ascii.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

}  // namespace ioswitch
