// Bytes and UTF-16 units to UTF-8 a block at a time, for processors with a byte shuffle.
//
// A block's characters become one, two or three bytes each. Each character is encoded in a
// lane of its own (the bytes of a 16-bit or 32-bit lane, low byte first), and a shuffle picks
// the bytes that count, chosen from a table by the pattern of lengths, so that the block
// needs no branch per character: mixed text, such as a page in German, Greek and Japanese, or
// random bytes, would mispredict one branch in two.
//
// Templates over `Shuffle`, which supplies two operations on sixteen bytes:
//   static Lanes pick(Lanes bytes, Lanes picks);  // lane i: bytes[picks[i]] where picks[i] is
//                                                 // below 16, 0 where it is kNoByte (bit 7 set)
//   static unsigned mask(Lanes condition);        // bit i: lane i of a 0x00/0xFF condition
// An architecture's source instantiates them with its own `Shuffle`, in a translation unit
// that may be built for an extension the baseline lacks. Everything here and in byte_lanes.h
// has internal linkage (an unnamed namespace), so that each such unit has copies of its own,
// built for its own processor, that no other unit can take in place of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exchange/body/byte_lanes.h"

namespace ioswitch::conversion {
namespace {

// Eight bytes, the low byte of each 16-bit lane of a block of ASCII.
using HalfLanes = unsigned char __attribute__((vector_size(8)));

// For each pattern of lane lengths: which bytes to pick, and how many bytes that makes.
struct PickTable {
  unsigned char picks[256][16];
  unsigned char length[256];
};

// Picks a zero: both shuffles give 0 for a pick with bit 7 set.
inline constexpr unsigned char kNoByte = 0x80;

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

// Four 32-bit lanes; pattern bits 2i and 2i+1: lane i has one byte more than 1 for each. A
// lane of three bytes has both bits set, so only the 81 patterns without bit 2i+1 alone for
// any lane are ever chosen.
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

// Every second bit of a 16-bit mask (bits 0, 2, ..., 14) as the low eight.
inline unsigned even_bits(unsigned mask) {
  mask &= 0x5555;
  mask = (mask | (mask >> 1)) & 0x3333;
  mask = (mask | (mask >> 2)) & 0x0F0F;
  return (mask | (mask >> 4)) & 0x00FF;
}

// Eight characters below U+0800 in 16-bit lanes, to their one or two bytes each.
template <class Shuffle>
[[gnu::always_inline]] inline char* put_below_0800(UnitLanes units, char* out) {
  const auto two = reinterpret_cast<UnitLanes>(units >= 0x80);
  const UnitLanes pair = (0xC0 | (units >> 6)) | ((0x80 | (units & 0x3F)) << 8);
  const unsigned pattern = even_bits(Shuffle::mask(reinterpret_cast<Lanes>(two)));
  const auto lanes = reinterpret_cast<Lanes>(select_lanes(two, pair, units));
  store_lanes(out, Shuffle::pick(lanes, load_lanes(kPairPicks.picks[pattern])));
  return out + kPairPicks.length[pattern];
}

// Eight characters of the Basic Multilingual Plane, no surrogates, in 16-bit lanes, to their
// one, two or three bytes each: the bytes are laid out four characters to sixteen bytes,
// each in a 32-bit lane, and picked by the pattern of the lanes' lengths.
template <class Shuffle>
[[gnu::always_inline]] inline char* put_below_10000(UnitLanes units, char* out) {
  const auto two = reinterpret_cast<UnitLanes>(units >= 0x80);
  const auto three = reinterpret_cast<UnitLanes>(units >= 0x800);
  const UnitLanes first = select_lanes(three, 0xE0 | (units >> 12), select_lanes(two, 0xC0 | (units >> 6), units));
  const UnitLanes second = select_lanes(three, 0x80 | ((units >> 6) & 0x3F), 0x80 | (units & 0x3F));
  const UnitLanes third = 0x80 | (units & 0x3F);
  const UnitLanes first_two = first | (second << 8);
  // A 16-bit mask has both bits of a lane: bit 2i of `two` and bit 2i+1 of `three` for the
  // first four lanes are the pattern as kTriplePicks reads it, the upper byte for the rest.
  const unsigned twos = Shuffle::mask(reinterpret_cast<Lanes>(two));
  const unsigned threes = Shuffle::mask(reinterpret_cast<Lanes>(three));
  const unsigned low = (twos & 0x55) | (threes & 0xAA);
  const unsigned high = ((twos >> 8) & 0x55) | ((threes >> 8) & 0xAA);
  const auto low_lanes = reinterpret_cast<Lanes>(__builtin_shufflevector(first_two, third, 0, 8, 1, 9, 2, 10, 3, 11));
  const auto high_lanes =
      reinterpret_cast<Lanes>(__builtin_shufflevector(first_two, third, 4, 12, 5, 13, 6, 14, 7, 15));
  store_lanes(out, Shuffle::pick(low_lanes, load_lanes(kTriplePicks.picks[low])));
  out += kTriplePicks.length[low];
  store_lanes(out, Shuffle::pick(high_lanes, load_lanes(kTriplePicks.picks[high])));
  return out + kTriplePicks.length[high];
}

// Bytes read one per character, sixteen at a time while at least sixteen remain; `out` has
// room for two bytes per byte. Returns how many bytes it read; `out` moves past what it wrote.
template <class Shuffle>
std::size_t latin1_to_utf8(const unsigned char* bytes, std::size_t size, char*& out) {
  std::size_t read = 0;
  char* o = out;
  for (; size - read >= 16; read += 16) {
    const auto block = load_lanes(bytes + read);
    const auto two = reinterpret_cast<Lanes>(block >= 0x80);
    const unsigned pattern = Shuffle::mask(two);
    if (pattern == 0) {
      store_lanes(o, block);
      o += 16;
      continue;
    }
    // Each byte's two possible bytes side by side, eight bytes to sixteen.
    const Lanes lead = select_lanes(two, 0xC0 | (block >> 6), block);
    const Lanes continuation = 0x80 | (block & 0x3F);
    const Lanes low =
        __builtin_shufflevector(lead, continuation, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Lanes high =
        __builtin_shufflevector(lead, continuation, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    store_lanes(o, Shuffle::pick(low, load_lanes(kPairPicks.picks[pattern & 0xFF])));
    o += kPairPicks.length[pattern & 0xFF];
    store_lanes(o, Shuffle::pick(high, load_lanes(kPairPicks.picks[pattern >> 8])));
    o += kPairPicks.length[pattern >> 8];
  }
  out = o;
  return read;
}

// 16-bit units, eight at a time while at least sixteen remain, up to the first block that
// holds a surrogate; `out` has room for three bytes per unit. Returns how many units it read;
// `out` moves past what it wrote.
template <class Shuffle>
std::size_t utf16_to_utf8(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  std::size_t read = 0;
  char* o = out;
  for (; units - read >= 16; read += 8) {
    auto block = load_lanes<UnitLanes>(bytes + 2 * read);
    if (big_endian) block = (block << 8) | (block >> 8);
    if (Shuffle::mask(reinterpret_cast<Lanes>((block & 0xF800) == 0xD800)) != 0) break;
    if (Shuffle::mask(reinterpret_cast<Lanes>(block >= 0x80)) == 0) {
      store_lanes(o, __builtin_convertvector(block, HalfLanes));
      o += 8;
    } else if (Shuffle::mask(reinterpret_cast<Lanes>(block >= 0x800)) == 0) {
      o = put_below_0800<Shuffle>(block, o);
    } else {
      o = put_below_10000<Shuffle>(block, o);
    }
  }
  out = o;
  return read;
}

}  // namespace
}  // namespace ioswitch::conversion
