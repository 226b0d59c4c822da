// The simulated device run to its end, a plain loopback client for it, and the parts of what
// it answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {

// Runs the device with these arguments alone (--help, --version, options it refuses) to its
// end: what it printed and its exit status.
ProgramRun run_device(const std::vector<std::string>& arguments);

// Connects to 127.0.0.1:port, sends `bytes`, optionally ends the sending side, and
// returns everything received until the device closes (or 10 s pass).
std::string exchange(std::uint16_t port, const std::string& bytes, bool end_sending = false);

// The status code of a reply ("HTTP/1.1 200 OK..." gives 200), 0 for none.
int status_of(const std::string& reply);
// The text after the empty line that ends the head.
std::string body_of(const std::string& reply);
// The value of the first header line with this exact name, empty when absent.
std::string header_of(const std::string& reply, const std::string& name);

}  // namespace ioswitch::testing
