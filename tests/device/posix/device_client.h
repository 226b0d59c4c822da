// A plain loopback client for the simulated device, and the parts of what it answered.
#pragma once

#include <cstdint>
#include <string>

namespace ioswitch::testing {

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
