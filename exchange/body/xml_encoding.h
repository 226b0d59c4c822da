// The charset of an XML body: its byte-order mark, else the encoding of its XML
// declaration, else "UTF-8".
#pragma once

#include <string_view>

#include "common/text.h"

namespace ioswitch {

// "UCS-4BE" and "UCS-4LE" name no code page; the empty result means byte per character.
Text xml_encoding_of(std::string_view body);

}  // namespace ioswitch
