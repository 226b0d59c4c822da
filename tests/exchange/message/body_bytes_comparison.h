// A body's bytes compared with the bytes a test expects.
#pragma once

#include <string_view>

#include "exchange/message/body_bytes.h"

namespace ioswitch {

inline bool operator==(const BodyBytes& bytes, std::string_view expected) { return bytes.view() == expected; }

}  // namespace ioswitch
