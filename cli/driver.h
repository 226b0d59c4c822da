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

// The last-resort report of the object being handled, which escaped the run or was raised
// before it began (while the arguments and the environment were read), or of none (the kind
// is then "Exception"); returns its exit status, 1. Needs neither memory nor a converter where
// they cannot be had.
int report_escaped(ConsoleDevice& standard_error, TextView program_name) noexcept;
// The same as ASCII bytes alone, for where nothing may be raised any more (the runtime ends
// the program); with no object handled, the report of memory that ran out, as the runtime
// ends the program so only where it found no room to raise one.
int report_escaped_as_ascii(ConsoleDevice& standard_error, TextView program_name) noexcept;

}  // namespace ioswitch
