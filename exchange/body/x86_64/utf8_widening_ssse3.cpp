// Built with -mssse3 (see exchange/body/CMakeLists.txt). Everything it defines has a name of
// its own or is local to it, so no function built for SSSE3 can take the place of one built
// for the baseline elsewhere in the program.
#include "utf8_widening_ssse3.h"

#include <tmmintrin.h>

#include "exchange/body/utf8_widening_blocks.h"

namespace ioswitch {

namespace {

using widening::Bytes16;

struct Ssse3 {
  static Bytes16 pick(Bytes16 bytes, Bytes16 picks) {
    return reinterpret_cast<Bytes16>(
        _mm_shuffle_epi8(reinterpret_cast<__m128i>(bytes), reinterpret_cast<__m128i>(picks)));
  }
  static unsigned mask(Bytes16 condition) {
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(condition)));
  }
};

}  // namespace

std::size_t widen_latin1_ssse3(const unsigned char* bytes, std::size_t size, char*& out) {
  return widening::widen_latin1<Ssse3>(bytes, size, out);
}

std::size_t widen_utf16_ssse3(const unsigned char* bytes, std::size_t units, bool big_endian, char*& out) {
  return widening::widen_utf16<Ssse3>(bytes, units, big_endian, out);
}

}  // namespace ioswitch
