#include "exchange/body/utf8_conversions.h"

namespace ioswitch {

namespace {

std::size_t read_no_bytes(const unsigned char*, std::size_t, char*&) { return 0; }

std::size_t read_no_units(const unsigned char*, std::size_t, bool, char*&) { return 0; }

}  // namespace

const Utf8Conversions kGenericConversions{"generic", read_no_bytes, read_no_units};

}  // namespace ioswitch
