/*
 * A blocking client for one request per connection, and three helpers that cut its reply apart.
 * exchange() connects, sends, optionally half-closes, then collects bytes until the peer closes;
 * the helpers take that raw text and search it again on each call, so they share no state.
 */
#include "tests/device/posix/device_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace ioswitch::testing {

namespace {

constexpr int kWaitLimitMs = 10000;

}  // namespace

std::string exchange(std::uint16_t port, const std::string& bytes, bool end_sending) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  // send() may take part of the bytes, so the loop goes on from `done`.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;  // the device stopped reading; what it answered is still to be seen
    done += static_cast<std::size_t>(n);
  }
  // Closes the sending half alone: the device sees the end of the input while its answer can still
  // be read.
  if (end_sending) ::shutdown(fd, SHUT_WR);
  std::string received;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kWaitLimitMs) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return received;
}

int status_of(const std::string& reply) {
  // "HTTP/1.1 " is 9 characters, so the code sits at 9 to 11 and a reply needs at least 12.
  if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

std::string body_of(const std::string& reply) {
  auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string{} : reply.substr(end + 4);
}

std::string header_of(const std::string& reply, const std::string& name) {
  // Searching the head alone keeps body text from matching. The key starts with a line end, so a
  // name matches just at the start of a line; the last header has no line end after it, and substr
  // then runs to the end of the head.
  std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  std::string key = "\r\n" + name + ": ";
  auto at = head.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return head.substr(at, head.find("\r\n", at) - at);
}

}  // namespace ioswitch::testing
