// What the end-to-end tests of the scripting options share: runs of the binary with variables
// set, and the reports they look for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {

inline const std::string kOutcome = "IOSWITCH_EXIT_STATUS=outcome";
inline const std::string kRefused = "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n";

inline ProgramRun run_with(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                           StdoutMode mode = StdoutMode::Pipe) {
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), variables.begin(), variables.end());
  return run_binary(arguments, mode, environment);
}

inline std::vector<std::string> switch_arguments(std::uint16_t port, const std::string& extra = "") {
  std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(port), "output=1", "state=toggle"};
  if (!extra.empty()) arguments.push_back(extra);
  return arguments;
}

}  // namespace ioswitch::testing
