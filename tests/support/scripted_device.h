// A device on loopback that plays a fixed script of bytes, pauses, closes and resets,
// and records exactly what it received. One connection per device.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ioswitch::testing {

struct Step {
  enum class Kind { Send, Pause, Close, Reset, AwaitRequest };
  Kind kind;
  std::string bytes;
  int ms = 0;
  std::size_t times = 1;  // Send: how often the bytes are sent in a row
};

Step send(std::string bytes);
// The bytes `times` times in a row, made as they are sent, so that a flood costs the test
// no memory; stops once the client has gone.
Step send_repeated(std::string bytes, std::size_t times);
Step pause_ms(int ms);
Step close_connection();  // orderly close (FIN)
Step reset_connection();  // close with RST
Step await_request();     // wait until the head of the request has arrived

// Puts an AwaitRequest step first unless the script has one.
void add_request_wait(std::vector<Step>& script);

// How long a device's session lasts at most, from its start: it waits that long for a client,
// plays its script and records what arrives until the client closes. A client that never
// connects or never closes holds a test up this long.
inline constexpr std::chrono::milliseconds kDefaultSessionLimit{10000};

class ScriptedDevice {
 public:
  // The script runs once a connection is accepted. Without an explicit AwaitRequest step
  // the device first waits for the request head ("\r\n\r\n") before it plays the script.
  explicit ScriptedDevice(std::vector<Step> script, bool ipv6 = false,
                          std::chrono::milliseconds session_limit = kDefaultSessionLimit);
  ~ScriptedDevice();
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits until the session has ended (the client closed, or the session limit passed), then
  // returns every byte received.
  std::string received();
  // Whether any client connected before the session ended.
  bool was_contacted();
  // Whether the client closed its side of the connection while the script was playing
  // or after it (false when the session timed out with the connection still open).
  bool client_closed();

  // The accepted connection, as each system's sockets offer it.
  class Connection {
   public:
    virtual ~Connection() = default;
    // False once the client has gone.
    virtual bool send_all(const std::string& bytes) = 0;
    // Waits at most wait_ms for data and appends what came; false once the client has closed.
    virtual bool receive(int wait_ms, std::string& into) = 0;
    virtual void close_sending() = 0;
    // Closes with RST.
    virtual void reset() = 0;
  };

 private:
  // Waits for a client until the session limit, accepts it and plays the script (per system).
  void serve();
  // Plays the script on the accepted connection, then records until the client closes or
  // the session limit passes.
  void play(Connection& connection, std::chrono::steady_clock::time_point deadline);
  std::intptr_t listener_ = -1;  // a descriptor, or a Windows socket handle
  std::uint16_t port_ = 0;
  std::vector<Step> script_;
  std::chrono::milliseconds session_limit_;
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> contacted_{false};
  std::atomic<bool> client_closed_{false};
  std::atomic<bool> stop_{false};
};

// A loopback port that refuses every connection, for as long as the object lives: a socket
// bound to it that does not listen. Holding it, rather than a port closed and handed on,
// keeps any other program from taking the port before the test connects.
class RefusingPort {
 public:
  explicit RefusingPort(bool ipv6 = false);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  std::intptr_t socket_ = -1;  // a descriptor, or a Windows socket handle
  std::uint16_t port_ = 0;
};

}  // namespace ioswitch::testing
