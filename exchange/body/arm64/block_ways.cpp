// arm64: NEON, with its table lookup, is part of every arm64 processor.
#include <arm_neon.h>

#include "exchange/body/utf8_validation.h"
#include "exchange/body/utf8_validation_blocks.h"
#include "exchange/body/utf8_widening.h"
#include "exchange/body/utf8_widening_blocks.h"

namespace ioswitch {

namespace {

struct Neon {
  // Picks 0 to 15 name a byte of the first argument; a pick of 16 or more gives 0 and does not
  // wrap around.
  static Lanes pick(Lanes bytes, Lanes picks) {
    return reinterpret_cast<Lanes>(
        vqtbl1q_u8(reinterpret_cast<uint8x16_t>(bytes), reinterpret_cast<uint8x16_t>(picks)));
  }
  // Lanes of the condition must be all ones or all zeros. A set lane keeps its weight, and each
  // half adds up to at most 255, so its sum fits a byte: lanes 0, 2 and 9 give 5 | (2 << 8), which
  // is 517.
  static unsigned mask(Lanes condition) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(reinterpret_cast<uint8x16_t>(condition), weights);
    return vaddv_u8(vget_low_u8(bits)) | (static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8);
  }
};

std::size_t widen_latin1(const unsigned char* bytes, std::size_t size, char*& out) {
  return widening::widen_latin1<Neon>(bytes, size, out);
}

std::size_t widen_utf16(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  return widening::widen_utf16<Neon>(bytes, units, big_endian, out);
}

std::size_t valid_utf8_blocks(const unsigned char* bytes, std::size_t at, std::size_t n) {
  return validation::valid_blocks_by_lookups<Neon>(bytes, at, n);
}

}  // namespace

// The array is static because the span only points at it.
std::span<const Widening> widenings() {
  static const Widening ways[] = {{"neon", widen_latin1, widen_utf16}, kGenericWidening};
  return ways;
}

std::span<const Utf8Validation> validations() {
  static const Utf8Validation ways[] = {{"neon", valid_utf8_blocks}, kGenericValidation};
  return ways;
}

}  // namespace ioswitch
