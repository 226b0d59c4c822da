/*
 * Converts pinned key hashes between their text and their 32 bytes. Reading cuts the list at each
 * ";" and decodes every entry by itself, and one bad entry discards the whole list. Writing goes
 * the other way for a single pin, with the same alphabet.
 */
#include "exchange/transport/key_pins.h"

namespace ioswitch {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char16_t kPrefix[] = u"sha256//";
// 32 bytes take 43 characters of Base64 and one "=".
constexpr std::size_t kPinCharacters = 44;

int base64_value(char16_t c) {
  for (int i = 0; i < 64; ++i)
    if (c == static_cast<char16_t>(kAlphabet[i])) return i;
  return -1;
}

std::optional<KeyPin> parse_pin(TextView text) {
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(std::char_traits<char16_t>::length(kPrefix));
  // Only this last "=" is allowed; another one further left has no value in the alphabet and fails
  // below.
  if (text.size() != kPinCharacters || text.back() != u'=') return std::nullopt;
  text.remove_suffix(1);
  KeyPin pin{};
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t filled = 0;
  for (const char16_t c : text) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    // Six bits come in per character and eight go out per byte: two characters make 12 bits, so
    // one byte is stored and 4 bits stay held.
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      pin[filled++] = static_cast<unsigned char>(bits >> held);
      bits &= (1u << held) - 1;
    }
  }
  // The last character carries two bits beyond the 32 bytes; a canonical pin has them 0.
  if (bits != 0) return std::nullopt;
  return pin;
}

}  // namespace

std::optional<std::vector<KeyPin>> parse_pins(TextView text) {
  std::vector<KeyPin> pins;
  for (;;) {
    const std::size_t semicolon = text.find(u';');
    const std::optional<KeyPin> pin = parse_pin(text.substr(0, semicolon));
    if (!pin) return std::nullopt;
    pins.push_back(*pin);
    if (semicolon == TextView::npos) return pins;
    // After a final ";" the rest is empty, and the next round rejects it.
    text.remove_prefix(semicolon + 1);
  }
}

std::string pin_text(const KeyPin& pin) {
  std::string text = "sha256//";
  for (std::size_t i = 0; i < pin.size(); i += 3) {
    const std::size_t left = pin.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(pin[i]) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(pin[i + 1]) << 8;
    if (left > 2) group |= pin[i + 2];
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    // 32 bytes leave a last group of two, which gives three characters and one "=".
    text += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

}  // namespace ioswitch
