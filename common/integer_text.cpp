/*
 * Parses protocol numbers in a single template: the sign and the hex prefix are consumed first,
 * digits then accumulate in the unsigned type of the same width, and the sign is applied last.
 */
#include "common/integer_text.h"

namespace ioswitch {

namespace {

template <typename Signed, typename Unsigned>
std::optional<Signed> parse(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Blanks, a sign or a prefix with no digit after them, such as "-" or "0x", are no number.
  if (i == text.size()) return std::nullopt;
  Unsigned value = 0;
  constexpr Unsigned kMax = static_cast<Unsigned>(-1);
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return std::nullopt;
    const Unsigned base = hex ? 16 : 10;
    // Tested before multiplying, which would wrap: in 32 bits 429496729 may take a 5 but not a 6.
    if (value > (kMax - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  if (!hex) {
    // One more for negatives: "-2147483648" fits in 32 bits, "2147483648" does not.
    const Unsigned limit = static_cast<Unsigned>(static_cast<Unsigned>(-1) >> 1) + (negative ? 1 : 0);
    if (value > limit) return std::nullopt;
  }
  // Negated modulo the width, so "-$FFFFFFFF" gives 1.
  Unsigned bits = negative ? static_cast<Unsigned>(Unsigned{0} - value) : value;
  return static_cast<Signed>(bits);
}

}  // namespace

std::optional<std::int32_t> parse_int32(TextView text) { return parse<std::int32_t, std::uint32_t>(text); }
std::optional<std::int64_t> parse_int64(TextView text) { return parse<std::int64_t, std::uint64_t>(text); }

}  // namespace ioswitch
