// Processors without a byte shuffle in their baseline (32-bit ARM, among others): every
// character goes the character-by-character way, and UTF-8 is checked by comparisons alone.
#include "exchange/body/utf8_validation.h"
#include "exchange/body/utf8_widening.h"

namespace ioswitch {

std::span<const Widening> widenings() { return {&kGenericWidening, 1}; }

std::span<const Utf8Validation> validations() { return {&kGenericValidation, 1}; }

}  // namespace ioswitch
