// arm64: NEON, with its table lookup, is part of every arm64 processor.
#include <arm_neon.h>

#include "exchange/body/utf8_conversion_blocks.h"
#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"
#include "exchange/body/utf8_validation_blocks.h"

namespace ioswitch {

namespace {

struct Neon {
  // The table lookup yields 0 for a pick above 15, so a pick such as 0x80 clears its lane.
  static Lanes pick(Lanes bytes, Lanes picks) {
    return reinterpret_cast<Lanes>(
        vqtbl1q_u8(reinterpret_cast<uint8x16_t>(bytes), reinterpret_cast<uint8x16_t>(picks)));
  }
  static unsigned mask(Lanes condition) {
    // The weights repeat after eight lanes because each half is summed into a byte of its own.
    // With lanes 1, 8 and 15 set, the low half gives 2 and the high half 1 + 128 = 129, so the
    // result is 2 | (129 << 8) = 33026.
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(reinterpret_cast<uint8x16_t>(condition), weights);
    return vaddv_u8(vget_low_u8(bits)) | (static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8);
  }
};

// Binds the shared template to Neon, so that the table below can hold a plain function.
std::size_t latin1_to_utf8(const unsigned char* bytes, std::size_t size, char*& out) {
  return conversion::latin1_to_utf8<Neon>(bytes, size, out);
}

std::size_t utf16_to_utf8(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  return conversion::utf16_to_utf8<Neon>(bytes, units, big_endian, out);
}

std::size_t valid_utf8_blocks(const unsigned char* bytes, std::size_t at, std::size_t n) {
  return validation::valid_blocks_by_lookups<Neon>(bytes, at, n);
}

}  // namespace

std::span<const Utf8Conversions> conversions_for_this_processor() {
  // Built once, on the first call, and kept until the program ends, so the returned span stays
  // valid.
  static const Utf8Conversions implementations[] = {{"neon", latin1_to_utf8, utf16_to_utf8}, kGenericConversions};
  return implementations;
}

std::span<const Utf8Validation> validations_for_this_processor() {
  static const Utf8Validation implementations[] = {{"neon", valid_utf8_blocks}, kGenericValidation};
  return implementations;
}

}  // namespace ioswitch
