#include "device/serve.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "device/request.h"

namespace ioswitch::device {

namespace {

enum class Head { Complete, TooLarge, Closed, Late, Stopped, Broken };

std::size_t head_end(std::string_view bytes) {
  std::size_t crlf = bytes.find("\r\n\r\n");
  std::size_t lf = bytes.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 2 < lf)) return crlf + 4;
  return lf == std::string_view::npos ? std::string_view::npos : lf + 2;
}

// Reads up to the empty line that ends the head, never more than kHeadLimit bytes of it.
Head read_head(Socket socket, std::string& bytes, Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    std::size_t end = head_end(bytes);
    if (end != std::string::npos && end <= kHeadLimit) {
      bytes.resize(end);
      return Head::Complete;
    }
    if (bytes.size() > kHeadLimit) return Head::TooLarge;
    switch (wait_for(socket, Direction::Receive, deadline)) {
      case Wait::Late: return Head::Late;
      case Wait::Stopped: return Head::Stopped;
      case Wait::Ready: break;
    }
    std::size_t room = kHeadLimit + 1 - bytes.size();
    std::ptrdiff_t n = receive(socket, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n == 0) return Head::Closed;
    if (n == kNotNow) continue;
    if (n < 0) return Head::Broken;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void send_all(Socket socket, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    std::ptrdiff_t n = send_some(socket, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == kNotNow) {
      if (wait_for(socket, Direction::Send, deadline) != Wait::Ready) return;
    } else {
      return;  // the client has gone; nothing is left to tell it
    }
  }
}

// Ends our side, then reads what the client still sends until it closes too (briefly: a
// second at most, and never longer than a client has for its request), so that unread input
// does not turn the close into a reset that could destroy the reply.
void close_gently(Socket socket, int timeout_ms) {
  end_sending(socket);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 1000 ? timeout_ms : 1000);
  char buffer[4096];
  for (std::size_t drained = 0; drained < 65536;) {
    if (wait_for(socket, Direction::Receive, deadline) != Wait::Ready) break;
    std::ptrdiff_t n = receive(socket, buffer, sizeof buffer);
    if (n == 0 || n == kBroken) break;
    if (n > 0) drained += static_cast<std::size_t>(n);
  }
  close_socket(socket);
}

// "ADDRESS:PORT", an IPv6 address in brackets.
std::string peer_text(const Endpoint& peer) {
  bool ipv6 = peer.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + peer.host + "]" : peer.host) + ":" + peer.port;
}

void log_request(const std::string& peer, const std::string& bytes, int status) {
  std::string shown = status ? std::to_string(status) : "-";
  if (bytes.empty()) std::fprintf(stderr, "%s - %s\n", peer.c_str(), shown.c_str());
  else std::fprintf(stderr, "%s \"%s\" %s\n", peer.c_str(), loggable(first_line(bytes)).c_str(), shown.c_str());
  std::fflush(stderr);
}

// One connection, start to close. Returns false when a stop request cut it short.
bool serve_one(const Connection& connection, Outputs& outputs, const std::string& password, Clock::time_point deadline,
               int timeout_ms, int answer_delay_ms) {
  const std::string peer = peer_text(connection.peer);
  std::string bytes;
  Head head = read_head(connection.socket, bytes, deadline);
  // A request left unanswered by a stop during the delay is logged without a status.
  if (head == Head::Complete && answer_delay_ms > 0 &&
      pause_until(Clock::now() + std::chrono::milliseconds(answer_delay_ms)) == Wait::Stopped) {
    log_request(peer, bytes, 0);
    head = Head::Stopped;
  }
  if (head == Head::Stopped) {
    close_socket(connection.socket);
    return false;
  }
  Reply reply;
  int status = 0;
  switch (head) {
    case Head::Complete:
      reply = answer(bytes, outputs, password);
      status = reply.status;
      break;
    case Head::TooLarge: reply = refusal(status = 431); break;
    case Head::Late: reply = refusal(status = 408); break;
    case Head::Closed:
      if (!bytes.empty()) reply = refusal(status = 400);
      break;
    default: break;
  }
  if (status) send_all(connection.socket, reply_bytes(reply), Clock::now() + std::chrono::milliseconds(timeout_ms));
  log_request(peer, bytes, status);
  close_gently(connection.socket, timeout_ms);
  return true;
}

}  // namespace

void serve(const Listener& listener, Outputs& outputs, const std::string& password, int timeout_ms, int answer_delay_ms,
           ConnectionLayer* layer) {
  while (!stop_requested()) {
    if (wait_for(listener.socket, Direction::Receive, Clock::time_point::max()) == Wait::Stopped) break;
    std::optional<Connection> connection = accept_connection(listener);
    if (!connection) continue;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (layer != nullptr) {
      std::optional<Socket> inner = layer->open(connection->socket, deadline, timeout_ms);
      if (!inner) {
        log_request(peer_text(connection->peer), "", 0);
        continue;
      }
      connection->socket = *inner;
    }
    const bool go_on = serve_one(*connection, outputs, password, deadline, timeout_ms, answer_delay_ms);
    if (layer != nullptr) layer->close();
    if (!go_on) break;
  }
}

}  // namespace ioswitch::device
