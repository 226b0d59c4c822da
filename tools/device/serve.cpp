/*
 * Accepts clients and serves them one at a time, each from its first byte to the close. serve_one
 * reads the head, lets answer or refusal choose the reply, sends it, logs the request and closes
 * the socket. catch_stop_signals has to run before serve for a stop to be noticed, because the
 * waits learn of it through wake_pipe. The handler's byte stays unread in that pipe, so a stop
 * that ends an inner wait is still seen by the accept loop.
 */
#include "tools/device/serve.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/device/request.h"

namespace ioswitch::device {

namespace {

using Clock = std::chrono::steady_clock;

// Written to by the signal handler, watched by every wait, so a stop is never missed.
int wake_pipe[2] = {-1, -1};

// Runs between any two instructions of the program, so it keeps to write, which is allowed in a
// handler, and puts errno back for the code it interrupted.
void on_stop_signal(int) {
  int saved = errno;
  [[maybe_unused]] ssize_t ignored = ::write(wake_pipe[1], "x", 1);
  errno = saved;
}

// Looks without waiting and without taking the byte out, so it keeps returning true after a stop.
// Before the pipe exists it returns false.
bool stop_requested() {
  pollfd wake{wake_pipe[0], POLLIN, 0};
  return wake_pipe[0] >= 0 && ::poll(&wake, 1, 0) > 0;
}

// Late also covers a poll that failed for a reason other than a signal.
enum class Wait { Ready, Late, Stopped };

// Waits for `events` on `fd` until `deadline`, or until a stop signal arrives.
Wait wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Comes first, so a deadline that has passed gives Late even when a stop is pending.
    if (left <= 0) return Wait::Late;
    pollfd fds[2] = {{fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
    // Waits in slices of at most a minute, which also serves the deadline "never".
    int n = ::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, static_cast<int>(left < 60000 ? left : 60000));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::Late;
    // A stop takes precedence over a ready socket. For a negative `fd` the other revents stays 0,
    // so the result can only be Late or Stopped.
    if (fds[1].revents) return Wait::Stopped;
    if (fds[0].revents) return Wait::Ready;
  }
}

struct Endpoint {
  std::string host;
  std::string port;
};

Endpoint numeric_endpoint(const sockaddr_storage& address, socklen_t length) {
  // The presets remain if getnameinfo writes nothing; the "0" then still is a number that
  // listen_on can convert.
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "0";
  ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
  return {host, port};
}

std::string peer_text(const sockaddr_storage& address, socklen_t length) {
  Endpoint peer = numeric_endpoint(address, length);
  return address.ss_family == AF_INET6 ? "[" + peer.host + "]:" + peer.port : peer.host + ":" + peer.port;
}

enum class Head { Complete, TooLarge, Closed, Late, Stopped, Broken };

// Accepts bare line feeds as well and takes whichever empty line comes first. The result is the
// position after it: "GET / HTTP/1.1" has 14 bytes, so CRLF line ends give 18 and bare ones 16.
std::size_t head_end(std::string_view bytes) {
  std::size_t crlf = bytes.find("\r\n\r\n");
  std::size_t lf = bytes.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 2 < lf)) return crlf + 4;
  return lf == std::string_view::npos ? std::string_view::npos : lf + 2;
}

// Reads up to the empty line that ends the head, never more than kHeadLimit bytes of it.
Head read_head(int fd, std::string& bytes, Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    std::size_t end = head_end(bytes);
    if (end != std::string::npos && end <= kHeadLimit) {
      // Drops what arrived after the empty line, so answer sees the head alone.
      bytes.resize(end);
      return Head::Complete;
    }
    if (bytes.size() > kHeadLimit) return Head::TooLarge;
    // The deadline covers the whole head, so a client that sends a byte now and then gains no
    // extra time.
    switch (wait_for(fd, POLLIN, deadline)) {
      case Wait::Late: return Head::Late;
      case Wait::Stopped: return Head::Stopped;
      case Wait::Ready: break;
    }
    // Room for one byte beyond the limit tells a head of exactly kHeadLimit bytes, which is
    // accepted, from a longer one. It is at least 1 here, so a recv of 0 bytes can only mean that
    // the client has closed.
    std::size_t room = kHeadLimit + 1 - bytes.size();
    ssize_t n = ::recv(fd, buffer, room < sizeof buffer ? room : sizeof buffer, 0);
    if (n == 0) return Head::Closed;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return Head::Broken;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Tries to send first and waits only when the socket takes nothing more. One deadline covers all
// pieces, and the caller is not told whether everything went out.
void send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (wait_for(fd, POLLOUT, deadline) != Wait::Ready) return;
    } else {
      return;  // the client has gone; nothing is left to tell it
    }
  }
}

// Ends our side, then reads what the client still sends until it closes too (briefly),
// so that unread input does not turn the close into a reset that could destroy the reply.
void close_gently(int fd) {
  ::shutdown(fd, SHUT_WR);
  auto deadline = Clock::now() + std::chrono::seconds(1);
  char buffer[4096];
  // Ends after 64 KiB, one second or a stop, so a client that keeps sending cannot hold up the
  // next one.
  for (std::size_t drained = 0; drained < 65536;) {
    if (wait_for(fd, POLLIN, deadline) != Wait::Ready) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0) drained += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A status of 0 means that no reply was chosen and is shown as "-". The first line goes through
// loggable, which masks the password.
void log_request(const std::string& peer, const std::string& bytes, int status) {
  std::string shown = status ? std::to_string(status) : "-";
  if (bytes.empty()) std::fprintf(stderr, "%s - %s\n", peer.c_str(), shown.c_str());
  else std::fprintf(stderr, "%s \"%s\" %s\n", peer.c_str(), loggable(first_line(bytes)).c_str(), shown.c_str());
  std::fflush(stderr);
}

// One connection, start to close. Returns false when a stop signal cut it short.
bool serve_one(int fd, const std::string& peer, Outputs& outputs, const std::string& password, int timeout_ms,
               int answer_delay_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string bytes;
  Head head = read_head(fd, bytes, deadline);
  // The delay waits for nothing but a stop signal (poll skips the negative descriptor); a
  // request left unanswered by the stop is logged without a status.
  if (head == Head::Complete && answer_delay_ms > 0 &&
      wait_for(-1, 0, Clock::now() + std::chrono::milliseconds(answer_delay_ms)) == Wait::Stopped) {
    log_request(peer, bytes, 0);
    head = Head::Stopped;
  }
  // A stop while the head is still being read ends here without a log line or a reply.
  if (head == Head::Stopped) {
    ::close(fd);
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
      // A client that closes without sending a byte gets no reply; status stays 0, as it does for
      // a broken connection.
      if (!bytes.empty()) reply = refusal(status = 400);
      break;
    default: break;
  }
  // Sending gets a fresh timeout, because reading may have used up the first one; after Head::Late
  // it certainly has.
  if (status) send_all(fd, reply_bytes(reply), Clock::now() + std::chrono::milliseconds(timeout_ms));
  // Records the status that was chosen, even if send_all gave up before the client had all of it.
  log_request(peer, bytes, status);
  close_gently(fd);
  return true;
}

}  // namespace

Listener listen_on(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  // Numeric flags mean that a host name fails here instead of starting a lookup.
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("not a numeric IPv4 or IPv6 address: " + address);
  Listener listener;
  listener.fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  // Each step runs only if the one before succeeded, so errno below belongs to the step that
  // failed.
  bool ok = listener.fd >= 0 && ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(listener.fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listener.fd, 16) == 0;
  // Saved at once, since freeaddrinfo and close may change errno before the message is built.
  int error = errno;
  ::freeaddrinfo(found);
  if (!ok) {
    if (listener.fd >= 0) ::close(listener.fd);
    throw std::runtime_error("cannot listen on " + address + " port " + service + ": " + std::strerror(error));
  }
  sockaddr_storage bound{};
  // Reads the address back from the socket: if port 0 was asked for, the system has picked the
  // real one, and callers need that number.
  socklen_t length = sizeof bound;
  ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&bound), &length);
  Endpoint endpoint = numeric_endpoint(bound, length);
  listener.address = endpoint.host;
  listener.port = static_cast<std::uint16_t>(std::stoul(endpoint.port));
  return listener;
}

// Creates the pipe before installing the handlers that write to it. Ignoring SIGPIPE turns a write
// to a closed pipe into an error instead of the end of the process.
void catch_stop_signals() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void serve(const Listener& listener, Outputs& outputs, const std::string& password, int timeout_ms, int answer_delay_ms,
           ConnectionLayer* layer) {
  // Also catches a stop that cut short only the sending or the closing in serve_one, which still
  // returns true then.
  while (!stop_requested()) {
    if (wait_for(listener.fd, POLLIN, Clock::time_point::max()) == Wait::Stopped) break;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // The listener does not block, so if the client left after the wait, this fails and the loop
    // waits again. The flags are repeated because Linux does not pass them on to accepted sockets.
    int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: pause rather than spin; a client that gave up needs nothing.
      if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
      continue;
    }
    const std::string peer_name = peer_text(peer, length);
    // The layer may replace the descriptor, and the one it returns is what serve_one reads, writes
    // and closes. A negative result skips the client, logged with "-" and no request line.
    if (layer != nullptr && (fd = layer->open(fd, timeout_ms)) < 0) {
      log_request(peer_name, "", 0);
      continue;
    }
    const bool go_on = serve_one(fd, peer_name, outputs, password, timeout_ms, answer_delay_ms);
    // Runs after serve_one has closed the descriptor, and also when a stop ended it, so each
    // successful open is paired with a close.
    if (layer != nullptr) layer->close();
    if (!go_on) break;
  }
}

}  // namespace ioswitch::device
