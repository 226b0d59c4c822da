// Processors without a byte shuffle in their baseline (32-bit ARM, among others): the generic
// implementations alone, so every character is converted on its own, and UTF-8 is checked by
// comparisons alone.
#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"

namespace ioswitch {

std::span<const Utf8Conversions> conversions_for_this_processor() { return {&kGenericConversions, 1}; }

std::span<const Utf8Validation> validations_for_this_processor() { return {&kGenericValidation, 1}; }

}  // namespace ioswitch
