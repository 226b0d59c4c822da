// UTF-8 checked sixteen bytes at a time: the loop over the blocks that every implementation
// shares, and the check by table lookups for processors with a byte shuffle.
//
// Every rule of UTF-8 but one is a rule about two neighbouring bytes: which byte may follow
// which. Three tables, looked up by the high and the low four bits of the byte before and by
// the high four bits of the byte itself, give the rules a pair may break, one bit each; a
// pair breaks the rules whose bits all three lookups give. The one rule left, that a third
// and a fourth byte continue the sequences of three and four bytes, is read from the two and
// three bytes before. The continuation after a continuation that this allows is the one pair
// that is not always wrong, so it is the bit the two checks must agree on.
//
// Templates over `Shuffle`, which supplies one operation on sixteen bytes:
//   static Lanes pick(Lanes bytes, Lanes picks);  // lane i: bytes[picks[i]] where picks[i] is
//                                                 // below 16
// An architecture's source instantiates them with its own `Shuffle`, in a translation unit
// that may be built for an extension the baseline lacks. Everything here and in byte_lanes.h
// has internal linkage (an unnamed namespace), so that each such unit has copies of its own,
// built for its own processor, that no other unit can take in place of its own.
#pragma once

#include <cstddef>

#include "exchange/body/byte_lanes.h"

namespace ioswitch::validation {
namespace {

// The rules a pair of bytes can break, as the byte before and the byte show them.
inline constexpr unsigned char kTooShort = 1 << 0;   // a lead, then no continuation
inline constexpr unsigned char kTooLong = 1 << 1;    // ASCII, then a continuation
inline constexpr unsigned char kOverlong3 = 1 << 2;  // E0, then 80..9F
inline constexpr unsigned char kTooLarge = 1 << 3;   // F4, then 90..BF; F5..FF, then 90..BF
inline constexpr unsigned char kSurrogate = 1 << 4;  // ED, then A0..BF
inline constexpr unsigned char kOverlong2 = 1 << 5;  // C0 or C1, then a continuation
// F0, then 80..8F (overlong), and F5..FF, then 80..8F (too large): one bit, told apart by the
// low four bits of the lead.
inline constexpr unsigned char kOverlong4OrTooLarge = 1 << 6;
inline constexpr unsigned char kTwoContinuations = 1 << 7;  // a continuation, then another
// What every lead, whatever its low four bits, may break.
inline constexpr unsigned char kAnyLow = kTooShort | kTooLong | kTwoContinuations;

// The three tables, a lane for each value of four bits.
// clang-format off
// By the high four bits of the byte before.
inline constexpr Lanes kBeforeHigh = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0x00..0x7F
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,      // 0x80..0xBF
    kTooShort | kOverlong2,                                                          // 0xC0..0xCF
    kTooShort,                                                                       // 0xD0..0xDF
    kTooShort | kOverlong3 | kSurrogate,                                             // 0xE0..0xEF
    kTooShort | kTooLarge | kOverlong4OrTooLarge,                                    // 0xF0..0xFF
};

// By the low four bits of the byte before.
inline constexpr Lanes kBeforeLow = {
    kAnyLow | kOverlong3 | kOverlong2 | kOverlong4OrTooLarge,  // C0, E0, F0
    kAnyLow | kOverlong2,                                      // C1
    kAnyLow,
    kAnyLow,
    kAnyLow | kTooLarge,                                       // F4
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,                // F5
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge | kSurrogate,   // ED, FD
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
    kAnyLow | kTooLarge | kOverlong4OrTooLarge,
};

// By the high four bits of the byte itself.
inline constexpr unsigned char kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
inline constexpr Lanes kByteHigh = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // 0x00..0x7F
    kContinuation | kOverlong3 | kOverlong4OrTooLarge,                                       // 0x80..0x8F
    kContinuation | kOverlong3 | kTooLarge,                                                  // 0x90..0x9F
    kContinuation | kSurrogate | kTooLarge,                                                  // 0xA0..0xAF
    kContinuation | kSurrogate | kTooLarge,                                                  // 0xB0..0xBF
    kTooShort, kTooShort, kTooShort, kTooShort,                                              // 0xC0..0xFF
};
// clang-format on

// The lanes of the block at `at` that break a rule of UTF-8 (nonzero there), given the three
// bytes before it.
template <class Shuffle>
inline Lanes broken_lanes(const unsigned char* at) {
  const Lanes byte = load_lanes(at);
  const Lanes before1 = load_lanes(at - 1);
  const Lanes before2 = load_lanes(at - 2);
  const Lanes before3 = load_lanes(at - 3);
  const Lanes pairs = Shuffle::pick(kBeforeHigh, before1 >> 4) & Shuffle::pick(kBeforeLow, before1 & 0x0F) &
                      Shuffle::pick(kByteHigh, byte >> 4);
  // A third byte of a sequence of three or four, or a fourth of one of four, must continue it.
  const Lanes awaited = (at_least(before2, 0xE0) | at_least(before3, 0xF0)) & kTwoContinuations;
  return pairs ^ awaited;
}

// See Utf8Validation::valid_blocks; `broken` gives the lanes of a block that break a rule.
template <Lanes (*broken)(const unsigned char* at)>
std::size_t valid_blocks(const unsigned char* p, std::size_t at, std::size_t n) {
  for (; n - at >= kLaneCount; at += kLaneCount) {
    // A block of ASCII whose three bytes before are ASCII as well is valid at a glance.
    if (!any_lane(at_least(load_lanes(p + at) | load_lanes(p + at - 3), 0x80))) continue;
    if (any_lane(broken(p + at))) break;
  }
  return at;
}

// The same by table lookups.
template <class Shuffle>
std::size_t valid_blocks_by_lookups(const unsigned char* p, std::size_t at, std::size_t n) {
  return valid_blocks<broken_lanes<Shuffle>>(p, at, n);
}

}  // namespace
}  // namespace ioswitch::validation
