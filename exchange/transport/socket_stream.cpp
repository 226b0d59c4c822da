/*
 * Forwards each stream operation to the system's socket calls on the one handle the stream owns.
 */
#include "exchange/transport/socket_stream.h"

namespace ioswitch {

// Ends because each send_some takes at least one byte.
void SocketStream::send_all(std::string_view bytes) {
  while (!bytes.empty()) bytes.remove_prefix(send_some(socket_, bytes));
}

std::size_t SocketStream::receive(std::span<char> buffer) { return receive_some(socket_, buffer); }

bool SocketStream::wait_readable(TimeLimit limit) { return wait_until_readable(socket_, limit); }

SocketStream::~SocketStream() { end_connection(socket_); }

}  // namespace ioswitch
