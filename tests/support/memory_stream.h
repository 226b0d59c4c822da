// A Stream that plays a script from memory, for driving the reply reader without sockets
// (tests and fuzzing).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exchange/transport/transport.h"

namespace ioswitch::testing {

struct Arrival {
  enum class Kind { Bytes, Close, Reset, Silence };
  Kind kind;
  std::string bytes;
};

// Bytes that the device sends; each receive returns at most `piece` of them (0: as many
// as the reader asks for), so that lines and bodies can arrive split.
Arrival bytes(std::string data);
Arrival peer_close();  // orderly close: every later receive returns 0
Arrival peer_reset();  // the receive fails with socket error 10054
// The device sends nothing more and keeps the connection open: wait_readable reports
// a time-out, and a receive, which would wait for ever, fails the test.
Arrival silence();

class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::vector<Arrival> script, std::size_t piece = 0);

  void send_all(std::string_view bytes) override { sent += bytes; }
  std::size_t receive(std::span<char> buffer) override;
  bool wait_readable(TimeLimit limit) override;

  std::string sent;
  std::vector<TimeLimit> waits;     // the limits of wait_readable, in order
  std::size_t receives = 0;         // receive calls
  std::size_t largest_request = 0;  // the largest buffer a receive was given

  // Bytes of the script that the client has not received.
  std::string unreceived() const;

 private:
  std::vector<Arrival> script_;
  std::size_t step_ = 0;
  std::size_t offset_ = 0;
  std::size_t piece_;
};

}  // namespace ioswitch::testing
