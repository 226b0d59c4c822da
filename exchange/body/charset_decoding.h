// Turning bytes into text by a charset. Never raises.
#pragma once

#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The empty charset, names without a code page and code pages this system cannot
// convert mean byte per character. Invalid bytes become U+FFFD; a byte-order mark
// stays the first character.
Text decode_charset(std::string_view bytes, TextView charset);
Text decode_code_page(std::string_view bytes, int code_page);

}  // namespace ioswitch
