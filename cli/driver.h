// The program's control flow: arguments, checks, URL, exchange, report, exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/console.h"
#include "common/text.h"
#include "common/time_limit.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

// What the environment adds to a run; every default keeps a run as it always was.
struct RunOptions {
  TimeLimit read_limit = kNoTimeLimit;  // bounds every wait for reply data
  bool outcome_status = false;          // the exit status tells the outcome (cli/exit_status.h)
  // The file the password is read from when no argument gives one; empty: none.
  Text password_file = {};
};

// Runs the program once and returns its exit status: 0 at every end but the last-resort
// report of a failure that escapes the guarded block (1); with outcome_status, the status of
// the outcome.
int run_program(const std::vector<Text>& arguments, Connector& connector, ConsoleDevice& standard_output,
                ConsoleDevice& standard_error, TextView program_name, const RunOptions& options = {});

// "Exception <kind> in Modul <program> bei <address>." CR LF, the message with a full stop,
// CR LF; cut at 1,024 characters.
Text last_resort_text(TextView kind_name, TextView program_name, std::uint32_t address, TextView message);

}  // namespace ioswitch
