// Processors without a byte shuffle in their baseline (32-bit ARM, among others): every
// character goes the character-by-character way.
#include "exchange/body/utf8_widening.h"

namespace ioswitch {

std::span<const Widening> widenings() { return {&kGenericWidening, 1}; }

}  // namespace ioswitch
