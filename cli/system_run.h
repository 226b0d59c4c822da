// One run on this system's own connections: its resolver and sockets, TLS over them where the
// environment asks for it, and the retries it allows. Each system's entry point reads what
// only it can read (the arguments, the environment, the program's name) and hands over here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/environment.h"
#include "common/text.h"

namespace ioswitch {

// Reads the IOSWITCH_* settings through `environment`, builds the connections and runs the
// program once; returns its exit status. `file_name` turns a file's name into the form the
// system's file functions take (for the TLS CA file).
int run_on_system_connections(const std::vector<Text>& arguments, const EnvironmentLookup& environment,
                              const std::function<std::string(TextView)>& file_name, ConsoleDevice& standard_output,
                              ConsoleDevice& standard_error, TextView program_name);

}  // namespace ioswitch
