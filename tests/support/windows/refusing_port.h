// A port on loopback that refuses every connection, for the Windows tests: a socket bound to
// it that never listens, held for as long as this lives, so that no other process can take
// the port meanwhile. Starts Windows Sockets for the test process where nothing has yet.
#pragma once

#include <winsock2.h>  // before windows.h, which it includes itself

#include <cstdint>
#include <stdexcept>

namespace ioswitch::testing {

class RefusingPort {
 public:
  RefusingPort() {
    static const bool started = [] {
      WSADATA data;
      return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup");
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
      throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
    // The program under test, a child process, must not hold the port's socket.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket_), HANDLE_FLAG_INHERIT, 0);
  }
  ~RefusingPort() { ::closesocket(socket_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

}  // namespace ioswitch::testing
