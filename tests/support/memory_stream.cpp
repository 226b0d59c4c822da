/*
 * Plays a fixed list of arrivals to a reader as if they came from a socket. receive consumes the
 * script through the shared position step_ and offset_, while wait_readable and unreceived only
 * look at it. Running past the end, or receiving during silence, throws instead of blocking.
 */
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/failures.h"

namespace ioswitch::testing {

Arrival bytes(std::string data) { return {Arrival::Kind::Bytes, std::move(data)}; }
Arrival peer_close() { return {Arrival::Kind::Close, {}}; }
Arrival peer_reset() { return {Arrival::Kind::Reset, {}}; }
Arrival silence() { return {Arrival::Kind::Silence, {}}; }

MemoryStream::MemoryStream(std::vector<Arrival> script, std::size_t piece)
    : script_(std::move(script)), piece_(piece) {}

std::size_t MemoryStream::receive(std::span<char> buffer) {
  ++receives;
  largest_request = std::max(largest_request, buffer.size());
  // Used-up and empty Bytes entries are passed over first, so a non-empty buffer gets 0 only from
  // a Close.
  while (step_ < script_.size() && script_[step_].kind == Arrival::Kind::Bytes &&
         offset_ == script_[step_].bytes.size()) {
    ++step_;
    offset_ = 0;
  }
  if (step_ == script_.size()) throw std::logic_error("receive past the end of the script");
  const Arrival& arrival = script_[step_];
  switch (arrival.kind) {
    case Arrival::Kind::Bytes: {
      // With piece 3 and a roomy buffer, "hello" arrives as 3 bytes, then 2.
      std::size_t n = std::min(buffer.size(), arrival.bytes.size() - offset_);
      if (piece_ > 0) n = std::min(n, piece_);
      std::memcpy(buffer.data(), arrival.bytes.data() + offset_, n);
      offset_ += n;
      return n;
    }
    // step_ stays here, so a Close or Reset repeats on each later call.
    case Arrival::Kind::Close: return 0;
    case Arrival::Kind::Reset:
      throw EIdSocketError(10054, u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n");
    case Arrival::Kind::Silence: break;
  }
  throw std::logic_error("receive would wait for ever");
}

bool MemoryStream::wait_readable(TimeLimit limit) {
  waits.push_back(limit);
  // A copy, so that asking consumes nothing. Close and Reset count as readable, as on a socket.
  std::size_t step = step_;
  if (step < script_.size() && script_[step].kind == Arrival::Kind::Bytes && offset_ == script_[step].bytes.size())
    ++step;
  return step < script_.size() && script_[step].kind != Arrival::Kind::Silence;
}

std::string MemoryStream::unreceived() const {
  std::string rest;
  for (std::size_t i = step_; i < script_.size(); ++i)
    if (script_[i].kind == Arrival::Kind::Bytes) rest += script_[i].bytes.substr(i == step_ ? offset_ : 0);
  return rest;
}

}  // namespace ioswitch::testing
