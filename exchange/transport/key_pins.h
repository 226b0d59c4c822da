// Pinned public keys as users write them: "sha256//" and the Base64 form of the SHA-256 of
// the certificate's public key, several joined by ";" (the form curl and wget take too).
#pragma once

#include <optional>
#include <vector>

#include "common/text.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

// Every pin of the list, in order; nothing when one of them is not "sha256//" followed by
// 44 characters of Base64 (with its "=" at the end) that stand for 32 bytes, or the list is
// empty or holds an empty entry.
std::optional<std::vector<KeyPin>> parse_pins(TextView text);

}  // namespace ioswitch
