// The system side of the simulated device: its sockets, the waits on them, and the request to
// stop. Each system has its own (posix/, windows/); what the device does with them is shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ioswitch::device {

using Clock = std::chrono::steady_clock;

// A socket of the system: a descriptor, or a Windows Sockets handle.
using Socket = std::uintptr_t;

struct Listener {
  Socket socket = 0;
  std::string address;  // numeric, as bound
  std::uint16_t port = 0;
};

// Binds a TCP listener to a numeric IPv4 or IPv6 address (no name is looked up);
// port 0 lets the system pick a free one. Throws std::runtime_error with the reason.
Listener listen_on(const std::string& address, std::uint16_t port);

// From here on a stop request (SIGINT or SIGTERM; on Windows Ctrl+C, Ctrl+Break or the
// console's closing) ends every wait instead of ending the process.
void catch_stop_requests();
bool stop_requested();

enum class Wait { Ready, Late, Stopped };
enum class Direction { Receive, Send };

// Waits until the socket is ready in that direction, the deadline passes, or a stop is
// requested; Clock::time_point::max() waits for ever.
Wait wait_for(Socket socket, Direction direction, Clock::time_point deadline);
// Waits for nothing but a stop request, up to the deadline.
Wait pause_until(Clock::time_point deadline);

// A numeric address and port, as the system writes them.
struct Endpoint {
  std::string host;
  std::string port;
};

struct Connection {
  Socket socket = 0;
  Endpoint peer;
};

// The next waiting connection, non-blocking; nothing when none could be taken (the client
// gave up, or the process is out of descriptors, which pauses briefly rather than spinning).
std::optional<Connection> accept_connection(const Listener& listener);

// Results of receive() and send_some() besides a count of bytes.
constexpr std::ptrdiff_t kNotNow = -1;  // nothing could be moved yet: wait and try again
constexpr std::ptrdiff_t kBroken = -2;  // the connection failed

// Bytes received into `buffer`: their number, 0 when the client has closed its side, or one of
// the results above.
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size);
// Sends what the system takes of `bytes` now: their number, or one of the results above.
std::ptrdiff_t send_some(Socket socket, std::string_view bytes);
// Ends the sending side; the client then sees the end of the reply.
void end_sending(Socket socket);
void close_socket(Socket socket);

}  // namespace ioswitch::device
