// The calls of the system's sockets that the connection sequence (socket_connector.cpp) and
// the stream (socket_stream.cpp) are made of, one function for each step; posix/ and windows/
// implement them. Each raises the socket error of a failed call unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/time_limit.h"
#include "exchange/transport/resolver.h"

namespace ioswitch {

// A socket of the system: a descriptor on POSIX systems, a SOCKET on Windows.
using SocketHandle = std::uintptr_t;

// A socket option by the system's numbers: its level and its name.
struct SocketOption {
  int level;
  int name;
};

// The options the sequence reads or sets.
extern const SocketOption kTypeOption;          // the socket's type
extern const SocketOption kNoDelayOption;       // TCP without the Nagle algorithm
extern const SocketOption kReuseAddressOption;  // binding to an address in use

// Makes the system's sockets ready, once per process: on Windows loads and starts WS2_32.DLL
// (EIdStackInitializationFailed when it cannot); POSIX sockets need nothing.
void start_sockets();

// A new TCP stream socket of the family.
SocketHandle open_socket(bool ipv6);
// Releases a socket that no stream has taken over; never raises.
void close_socket(SocketHandle socket);

int read_option(SocketHandle socket, SocketOption option);
void set_option(SocketHandle socket, SocketOption option, int value);

// Binds the socket to an address of its family and a port; false when that fails, whatever
// the cause.
bool bind_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port);

// Connects the socket to the address and port. Without a limit, in one blocking call that
// lasts as long as the system's own attempt; with one, within it: false when it ran out.
// Afterwards the socket blocks, as the stream expects.
bool connect_socket(SocketHandle socket, const HostAddress& address, std::uint16_t port, TimeLimit limit);

// Asks for the local and the peer address of the connection and drops both.
void read_addresses(SocketHandle socket);

// Sends a first part of `bytes`, which are not empty, in one call; returns how many bytes it
// sent (at least one).
std::size_t send_some(SocketHandle socket, std::string_view bytes);
// Waits without limit for data, then receives at most buffer.size() bytes; 0 means the peer
// closed the connection in order.
std::size_t receive_some(SocketHandle socket, std::span<char> buffer);
// Waits at most `limit` until a receive would not block; false when the limit ran out.
bool wait_until_readable(SocketHandle socket, TimeLimit limit);
// Ends the sending side of a connected socket and releases it; never raises.
void end_connection(SocketHandle socket);

}  // namespace ioswitch
