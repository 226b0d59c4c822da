// International host names: the C library's resolver looks names up as bytes, so a name
// with letters outside ASCII is turned into its ASCII form (IDNA) before the lookup.
#pragma once

#include <string>

#include "common/text.h"

namespace ioswitch {

// The name as UTF-8 for the resolver: unchanged when it is ASCII, otherwise its ASCII form
// by the system's IDNA library (libidn2, the one the C library itself uses). Where that
// library is missing the name goes on as UTF-8. A name the library refuses raises EOSError
// with the library's error number and text.
std::string resolver_name(TextView host);

}  // namespace ioswitch
