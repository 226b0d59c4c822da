// SSSE3's byte shuffle and lane mask, for the sources built with -mssse3 alone. Internal
// linkage (an unnamed namespace), like everything such a source compiles: see
// utf8_conversions_ssse3.cpp.
#pragma once

#include <tmmintrin.h>

#include "exchange/body/byte_lanes.h"

namespace ioswitch::ssse3 {
namespace {

struct Ssse3 {
  static Lanes pick(Lanes bytes, Lanes picks) {
    return reinterpret_cast<Lanes>(
        _mm_shuffle_epi8(reinterpret_cast<__m128i>(bytes), reinterpret_cast<__m128i>(picks)));
  }
  static unsigned mask(Lanes condition) {
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(condition)));
  }
};

}  // namespace
}  // namespace ioswitch::ssse3
