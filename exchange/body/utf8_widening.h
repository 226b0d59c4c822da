// Bytes and UTF-16 units to UTF-8 many at a time, where the processor offers a byte shuffle.
// Each way reads what it can from the start and leaves the rest to its caller, which goes on
// one character at a time; what it writes is exactly the UTF-8 of what it read.
#pragma once

#include <cstddef>
#include <span>

namespace ioswitch {

struct Widening {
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

// The generic way, for every processor: it reads nothing, so that every character goes one
// at a time.
extern const Widening kGenericWidening;

// The ways this processor can run, the fastest first; the last is always the generic way.
std::span<const Widening> widenings();

}  // namespace ioswitch
