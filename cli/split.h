// Cuts a text at every occurrence of a separator.
#pragma once

#include <vector>

#include "common/text.h"

namespace ioswitch {

// The pieces in order, empty ones included; always one more than the separators found.
// Occurrences are searched leftmost first and never overlap; an empty separator is never found.
std::vector<Text> split(TextView separator, TextView text);

}  // namespace ioswitch
