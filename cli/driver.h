// The program's control flow: arguments, checks, URL, exchange, report.
#pragma once

#include <vector>

#include "common/text.h"
#include "exchange/transport.h"

namespace ioswitch {

// Placeholder interface until the console lands: returns the text written to the console.
Text run_driver(const std::vector<Text>& arguments, Connector& connector);

}  // namespace ioswitch
