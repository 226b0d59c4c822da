// Processors without a byte shuffle in their baseline (32-bit ARM, among others): every
// character goes the character-by-character way.
#include "exchange/body/utf8_widening.h"

namespace ioswitch {

std::size_t widen_latin1(const unsigned char*, std::size_t, char*&) { return 0; }

std::size_t widen_utf16(const unsigned char*, std::size_t, bool, char*&) { return 0; }

}  // namespace ioswitch
