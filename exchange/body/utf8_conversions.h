// Conversions to UTF-8 of byte-per-character text and of UTF-16 text, many characters at a
// time where the processor offers a byte shuffle. Each implementation reads what it can from
// the start and leaves the rest to its caller, which goes on one character at a time; what it
// writes is exactly the UTF-8 of what it read.
#pragma once

#include <cstddef>
#include <span>

namespace ioswitch {

// One implementation of both conversions.
struct Utf8Conversions {
  const char* name;  // "ssse3", "neon", or "generic"
  // Bytes read one per character, from the start of `size` bytes, in blocks while at least
  // sixteen remain; `out` has room for two bytes per byte. Returns how many bytes it read;
  // `out` moves past what it wrote.
  std::size_t (*latin1)(const unsigned char* bytes, std::size_t size, char*& out);
  // 16-bit units, from the start of `units` units, in blocks while at least sixteen remain, up
  // to the first block that holds a surrogate; `out` has room for three bytes per unit.
  // Returns how many units it read; `out` moves past what it wrote.
  std::size_t (*utf16)(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out);
};

// The generic implementation, for every processor: it reads nothing, so that every character
// is converted on its own.
extern const Utf8Conversions kGenericConversions;

// The implementations this processor can run, the fastest first; the last is always the
// generic one.
std::span<const Utf8Conversions> conversions_for_this_processor();

}  // namespace ioswitch
