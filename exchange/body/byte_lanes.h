// Sixteen bytes at a time: a body's bytes are looked at a block of lanes per step, with the
// compiler's vector types, so that the same code runs on every processor it targets (SSE2 on
// x86-64, NEON on arm64, plain words where neither is there).
//
// Everything here has internal linkage (an unnamed namespace): each source that includes it
// compiles its own copies for the processor it is built for, and no copy built for an
// extension of the baseline (see x86_64/utf8_conversions_ssse3.cpp) can take the place of
// another source's in the program.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ioswitch {
namespace {

// Sixteen unsigned bytes; a comparison gives 0xFF in each lane where it holds, else 0.
using Lanes = unsigned char __attribute__((vector_size(16)));
// The same sixteen bytes as eight 16-bit lanes.
using UnitLanes = std::uint16_t __attribute__((vector_size(16)));
inline constexpr std::size_t kLaneCount = sizeof(Lanes);

template <class Vector = Lanes>
inline Vector load_lanes(const void* at) {
  Vector lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

template <class Vector>
inline void store_lanes(void* at, Vector lanes) {
  std::memcpy(at, &lanes, sizeof lanes);
}

// Lanes where the condition holds take `yes`, the others `no`.
template <class Vector, class Condition>
inline Vector select_lanes(Condition condition, Vector yes, Vector no) {
  const auto all = reinterpret_cast<Vector>(condition);
  return (yes & all) | (no & ~all);
}

// Lane by lane comparisons with one byte value.
inline Lanes at_least(Lanes lanes, unsigned char bound) { return reinterpret_cast<Lanes>(lanes >= bound); }
inline Lanes below(Lanes lanes, unsigned char bound) { return reinterpret_cast<Lanes>(lanes < bound); }
inline Lanes equal(Lanes lanes, unsigned char value) { return reinterpret_cast<Lanes>(lanes == value); }

// A lane by lane condition as two words, the first lane in the lowest byte.
struct LaneMask {
  std::uint64_t low;
  std::uint64_t high;
};

static_assert(std::endian::native == std::endian::little, "the first lane is the lowest byte of a mask");

inline LaneMask mask_of(Lanes condition) {
  LaneMask mask;
  std::memcpy(&mask, &condition, sizeof mask);
  return mask;
}

// Whether the condition holds in any lane.
inline bool any_lane(Lanes condition) {
  const LaneMask mask = mask_of(condition);
  return (mask.low | mask.high) != 0;
}

// The first lane where the condition holds; kLaneCount where none does.
inline std::size_t first_lane(Lanes condition) {
  const LaneMask mask = mask_of(condition);
  if (mask.low != 0) return static_cast<std::size_t>(std::countr_zero(mask.low)) / 8;
  if (mask.high != 0) return 8 + static_cast<std::size_t>(std::countr_zero(mask.high)) / 8;
  return kLaneCount;
}

}  // namespace
}  // namespace ioswitch
