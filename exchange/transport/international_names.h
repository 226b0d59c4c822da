// International host names: a resolver that looks names up as bytes (the C library's, or
// Windows before version 6.2) needs a name with letters outside ASCII in its ASCII form (IDNA).
#pragma once

#include <optional>
#include <string>

#include "common/text.h"

namespace ioswitch {

// The name as UTF-8 for the resolver: unchanged when it is ASCII or when the resolver converts
// names itself, otherwise its ASCII form by the system's conversion (POSIX: libidn2, the one
// the C library itself uses; Windows: IdnToAscii). Where that conversion is missing the name
// goes on unchanged. A name the conversion refuses raises EOSError with the system's error
// number and text.
std::string resolver_name(TextView host);

// The name in its ASCII form by the system's conversion, whether or not the resolver converts
// names itself: the name unchanged when it is ASCII, nothing when it is not and the system has
// no conversion. A name the conversion refuses raises EOSError as above.
std::optional<std::string> ascii_name(TextView host);

}  // namespace ioswitch
