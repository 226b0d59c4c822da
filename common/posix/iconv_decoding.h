// Bytes of any character set the system's converter knows, to text.
#pragma once

#include <bit>
#include <optional>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The iconv name of a text's own form: UTF-16 in the host's byte order.
inline constexpr const char* kNativeUtf16 = std::endian::native == std::endian::big ? "UTF-16BE" : "UTF-16LE";

// Converts with iconv; every sequence the converter rejects becomes U+FFFD (skipping
// `unit` bytes), a sequence cut short at the end one U+FFFD. nullopt when the system has
// no converter from `charset`.
std::optional<Text> decode_with_iconv(std::string_view bytes, const char* charset, std::size_t unit = 1);

}  // namespace ioswitch
