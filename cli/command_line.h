// One command-line text cut into arguments, as Windows hands a program its command line.
#pragma once

#include <vector>

#include "common/text.h"

namespace ioswitch {

// The arguments after the program's own name. Characters 1 to 32 separate arguments; before
// each argument, separators and pairs of double quotes are skipped; a double quote opens a
// stretch that runs to the next one (or the end) in which separators belong to the argument.
// Quotes are dropped and nothing escapes them, so batch files get the same arguments on
// every system; an empty last argument (from a lone quote) is not counted.
std::vector<Text> command_line_arguments(TextView command_line);

}  // namespace ioswitch
