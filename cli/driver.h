// The program's control flow: arguments, checks, URL, exchange, report, exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/console.h"
#include "common/text.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

// Runs the program once and returns its exit status: 0 at every end but the last-resort
// report of a failure that escapes the guarded block (1). read_timeout_ms bounds every wait for
// reply data (0 or negative: no limit).
int run_program(const std::vector<Text>& arguments, Connector& connector, ConsoleDevice& standard_output,
                ConsoleDevice& standard_error, TextView program_name, int read_timeout_ms = -1);

// "Exception <kind> in Modul <program> bei <address>." CR LF, the message with a full stop,
// CR LF; cut at 1,024 characters.
Text last_resort_text(TextView kind_name, TextView program_name, std::uint32_t address, TextView message);

}  // namespace ioswitch
