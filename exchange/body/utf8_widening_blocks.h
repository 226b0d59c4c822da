// Bytes and UTF-16 units to UTF-8 a block at a time, for processors with a byte shuffle.
//
// A block's characters become one, two or three bytes each. Each character is encoded in a
// lane of its own (the bytes of a 16-bit or 32-bit lane, low byte first), and a shuffle picks
// the bytes that count, chosen from a table by the pattern of lengths, so that the block
// needs no branch per character: mixed text, such as a page in German, Greek and Japanese, or
// random bytes, would mispredict one branch in two.
//
// Templates only, over `Shuffle`, which supplies two operations on sixteen bytes:
//   static Bytes16 pick(Bytes16 bytes, Bytes16 picks);  // lane i: bytes[picks[i]], or 0 where picks[i] >= 16
//   static unsigned mask(Bytes16 condition);            // bit i: lane i of a 0x00/0xFF condition
// An architecture's source instantiates them with its own `Shuffle`, in a translation unit
// that may be built for an extension the baseline lacks: these templates then never collide
// with code built for the baseline. For the same reason this header includes no header with
// inline functions of the project's own (byte_lanes.h among them): one built here for the
// extension could take the place of the baseline's copy in the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ioswitch::widening {

using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Bytes8 = unsigned char __attribute__((vector_size(8)));
using Units8 = std::uint16_t __attribute__((vector_size(16)));

// For each pattern of lane lengths: which bytes to pick, and how many bytes that makes.
struct PickTable {
  unsigned char picks[256][16];
  unsigned char length[256];
};

inline constexpr unsigned char kNoByte = 0x80;  // picks a zero

// Eight 16-bit lanes; bit i of the pattern set: lane i has two bytes, else one.
inline constexpr PickTable kPairPicks = [] {
  PickTable table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned count = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      table.picks[pattern][count++] = static_cast<unsigned char>(2 * lane);
      if ((pattern >> lane) & 1) table.picks[pattern][count++] = static_cast<unsigned char>(2 * lane + 1);
    }
    table.length[pattern] = static_cast<unsigned char>(count);
    for (; count < 16; ++count) table.picks[pattern][count] = kNoByte;
  }
  return table;
}();

// Four 32-bit lanes; pattern bits 2i and 2i+1: lane i has one byte more than 1 for each.
inline constexpr PickTable kTriplePicks = [] {
  PickTable table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned count = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      const unsigned bytes = 1 + ((pattern >> (2 * lane)) & 1) + ((pattern >> (2 * lane + 1)) & 1);
      for (unsigned k = 0; k < bytes; ++k) table.picks[pattern][count++] = static_cast<unsigned char>(4 * lane + k);
    }
    table.length[pattern] = static_cast<unsigned char>(count);
    for (; count < 16; ++count) table.picks[pattern][count] = kNoByte;
  }
  return table;
}();

template <class Vector>
Vector load(const void* at) {
  Vector vector;
  std::memcpy(&vector, at, sizeof vector);
  return vector;
}

template <class Vector>
void store(char* at, Vector vector) {
  std::memcpy(at, &vector, sizeof vector);
}

// Lanes where the condition holds take `yes`, the others `no`.
template <class Vector, class Condition>
Vector select(Condition condition, Vector yes, Vector no) {
  const auto all = reinterpret_cast<Vector>(condition);
  return (yes & all) | (no & ~all);
}

// Every second bit of a 16-bit mask (bits 0, 2, ..., 14) as the low eight.
inline unsigned even_bits(unsigned mask) {
  mask &= 0x5555;
  mask = (mask | (mask >> 1)) & 0x3333;
  mask = (mask | (mask >> 2)) & 0x0F0F;
  return (mask | (mask >> 4)) & 0x00FF;
}

// Eight characters below U+0800 in 16-bit lanes, to their one or two bytes each.
template <class Shuffle>
[[gnu::always_inline]] inline char* put_below_0800(Units8 units, char* out) {
  const auto two = reinterpret_cast<Units8>(units >= 0x80);
  const Units8 pair = (0xC0 | (units >> 6)) | ((0x80 | (units & 0x3F)) << 8);
  const unsigned pattern = even_bits(Shuffle::mask(reinterpret_cast<Bytes16>(two)));
  const auto lanes = reinterpret_cast<Bytes16>(select(two, pair, units));
  store(out, Shuffle::pick(lanes, load<Bytes16>(kPairPicks.picks[pattern])));
  return out + kPairPicks.length[pattern];
}

// Eight characters of the Basic Multilingual Plane, no surrogates, in 16-bit lanes, to their
// one, two or three bytes each: the bytes are laid out four characters to sixteen bytes,
// each in a 32-bit lane, and picked by the pattern of the lanes' lengths.
template <class Shuffle>
[[gnu::always_inline]] inline char* put_below_10000(Units8 units, char* out) {
  const auto two = reinterpret_cast<Units8>(units >= 0x80);
  const auto three = reinterpret_cast<Units8>(units >= 0x800);
  const Units8 first = select(three, 0xE0 | (units >> 12), select(two, 0xC0 | (units >> 6), units));
  const Units8 second = select(three, 0x80 | ((units >> 6) & 0x3F), 0x80 | (units & 0x3F));
  const Units8 third = 0x80 | (units & 0x3F);
  const Units8 first_two = first | (second << 8);
  // A 16-bit mask has both bits of a lane: bit 2i of `two` and bit 2i+1 of `three` for the
  // first four lanes are the pattern as kTriplePicks reads it, the upper byte for the rest.
  const unsigned twos = Shuffle::mask(reinterpret_cast<Bytes16>(two));
  const unsigned threes = Shuffle::mask(reinterpret_cast<Bytes16>(three));
  const unsigned low = (twos & 0x55) | (threes & 0xAA);
  const unsigned high = ((twos >> 8) & 0x55) | ((threes >> 8) & 0xAA);
  const auto low_lanes = reinterpret_cast<Bytes16>(__builtin_shufflevector(first_two, third, 0, 8, 1, 9, 2, 10, 3, 11));
  const auto high_lanes =
      reinterpret_cast<Bytes16>(__builtin_shufflevector(first_two, third, 4, 12, 5, 13, 6, 14, 7, 15));
  store(out, Shuffle::pick(low_lanes, load<Bytes16>(kTriplePicks.picks[low])));
  out += kTriplePicks.length[low];
  store(out, Shuffle::pick(high_lanes, load<Bytes16>(kTriplePicks.picks[high])));
  return out + kTriplePicks.length[high];
}

// Bytes read one per character, sixteen at a time while at least sixteen remain; `out` has
// room for two bytes per byte. Returns how many bytes it read; `out` moves past what it wrote.
template <class Shuffle>
std::size_t widen_latin1(const unsigned char* bytes, std::size_t size, char*& out) {
  std::size_t read = 0;
  char* o = out;
  for (; size - read >= 16; read += 16) {
    const auto block = load<Bytes16>(bytes + read);
    const auto two = reinterpret_cast<Bytes16>(block >= 0x80);
    const unsigned pattern = Shuffle::mask(two);
    if (pattern == 0) {
      store(o, block);
      o += 16;
      continue;
    }
    // Each byte's two possible bytes side by side, eight bytes to sixteen.
    const Bytes16 lead = select(two, 0xC0 | (block >> 6), block);
    const Bytes16 continuation = 0x80 | (block & 0x3F);
    const Bytes16 low =
        __builtin_shufflevector(lead, continuation, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Bytes16 high =
        __builtin_shufflevector(lead, continuation, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    store(o, Shuffle::pick(low, load<Bytes16>(kPairPicks.picks[pattern & 0xFF])));
    o += kPairPicks.length[pattern & 0xFF];
    store(o, Shuffle::pick(high, load<Bytes16>(kPairPicks.picks[pattern >> 8])));
    o += kPairPicks.length[pattern >> 8];
  }
  out = o;
  return read;
}

// 16-bit units, eight at a time while at least sixteen remain, up to the first block that
// holds a surrogate; `out` has room for three bytes per unit. Returns how many units it read;
// `out` moves past what it wrote.
template <class Shuffle>
std::size_t widen_utf16(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  std::size_t read = 0;
  char* o = out;
  for (; units - read >= 16; read += 8) {
    auto block = load<Units8>(bytes + 2 * read);
    if (big_endian) block = (block << 8) | (block >> 8);
    if (Shuffle::mask(reinterpret_cast<Bytes16>((block & 0xF800) == 0xD800)) != 0) break;
    if (Shuffle::mask(reinterpret_cast<Bytes16>(block >= 0x80)) == 0) {
      store(o, __builtin_convertvector(block, Bytes8));
      o += 8;
    } else if (Shuffle::mask(reinterpret_cast<Bytes16>(block >= 0x800)) == 0) {
      o = put_below_0800<Shuffle>(block, o);
    } else {
      o = put_below_10000<Shuffle>(block, o);
    }
  }
  out = o;
  return read;
}

}  // namespace ioswitch::widening
