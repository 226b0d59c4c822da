/*
 * Turns an endpoint's host into the text that TLS checks against the certificate, and says whether
 * it is an address. Address readings are tried first, and each one that succeeds is written back
 * from its bytes in one plain form, so different spellings of an address compare alike. What no
 * reading accepts is treated as a name and converted to ASCII.
 */
#include "exchange/transport/tls_host_name.h"

#include <cstdio>

#include "common/ip_address.h"
#include "exchange/transport/international_names.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

namespace {

// Gives -1 for a digit outside the base as well, so "08", read as octal, is no number.
int digit_value(char16_t c, unsigned base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// One number of an address: nothing when it is empty, holds another character, or exceeds 32 bits.
std::optional<std::uint32_t> address_part(TextView text) {
  unsigned base = 10;
  // The size test keeps a lone "0" a decimal zero. "0x" alone loses both characters and is refused
  // as empty below.
  if (text.size() > 1 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == u'0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    // Checked after each digit, so the value never exceeds 32 bits before the next multiplication
    // and the 64-bit sum cannot wrap, however long the text.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string ipv4_text(const std::array<std::uint8_t, 4>& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::string ipv6_text(const std::array<std::uint8_t, 16>& bytes) {
  // Eight groups of four digits, seven colons and the terminator make 40. Zero groups are written
  // out, never shortened to "::".
  char text[40];
  char* out = text;
  for (int group = 0; group < 8; ++group)
    out += std::snprintf(out, 6, group ? ":%x" : "%x", bytes[2 * group] << 8 | bytes[2 * group + 1]);
  return text;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> resolver_ipv4_address(TextView host) {
  std::uint32_t parts[4];
  std::size_t count = 0;
  for (;;) {
    const std::size_t dot = host.find(u'.');
    const std::optional<std::uint32_t> part = address_part(host.substr(0, dot));
    // A fifth number is refused before it could be written past the array. An empty part, as in
    // "1..2" or after a trailing dot, is refused too.
    if (!part || count == 4) return std::nullopt;
    parts[count++] = *part;
    if (dot == TextView::npos) break;
    host.remove_prefix(dot + 1);
  }
  // Every part but the last is one byte; the last fills the bytes that are left.
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (parts[i] > 0xFF) return std::nullopt;
  // Four parts leave the last 8 bits, two leave it 24, and one leaves it all 32. The 32-bit case
  // skips the test below, as shifting a 32-bit value by 32 is undefined.
  const std::size_t last_bits = 8 * (5 - count);
  if (last_bits < 32 && parts[count - 1] >> last_bits != 0) return std::nullopt;
  std::uint32_t address = parts[count - 1];
  // For "127.1", 127 moves up by 24 bits and joins the 1, giving 0x7F000001. The range checks
  // above keep the parts from overlapping.
  for (std::size_t i = 0; i + 1 < count; ++i) address |= parts[i] << (24 - 8 * i);
  return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

TlsHost tls_host(const Endpoint& endpoint) {
  if (endpoint.ipv6) {
    if (const auto bytes = ipv6_address(endpoint.host)) return {ipv6_text(*bytes), true};
  } else if (auto bytes = ipv4_address(endpoint.host)) {
    // The lookup's own reading of an address comes first, then the resolver's.
    return {ipv4_text(*bytes), true};
  } else if (const auto read = resolver_ipv4_address(endpoint.host)) {
    return {ipv4_text(*read), true};
  }
  // A fully qualified name's trailing dot is no part of the name a certificate carries.
  TextView name = endpoint.host;
  // A host of a single dot stays as it is rather than becoming empty.
  if (name.size() > 1 && name.back() == u'.') name.remove_suffix(1);
  std::optional<std::string> ascii = ascii_name(name);
  if (!ascii) raise_tls_failure(TlsFailure::kNameNotAscii, name);
  return {std::move(*ascii), false};
}

}  // namespace ioswitch
