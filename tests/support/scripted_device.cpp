// What the scripted device does alike on every system; its sockets are in posix/ and windows/.
#include "tests/support/scripted_device.h"

#include <algorithm>

namespace ioswitch::testing {

Step send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), 0}; }
Step send_repeated(std::string bytes, std::size_t times) { return {Step::Kind::Send, std::move(bytes), 0, times}; }
Step pause_ms(int ms) { return {Step::Kind::Pause, {}, ms}; }
Step close_connection() { return {Step::Kind::Close, {}, 0}; }
Step reset_connection() { return {Step::Kind::Reset, {}, 0}; }
Step await_request() { return {Step::Kind::AwaitRequest, {}, 0}; }

// A script of one Send becomes AwaitRequest, Send. An AwaitRequest at any position leaves the
// script as it is, so a device can also speak before it has read the request.
void add_request_wait(std::vector<Step>& script) {
  bool explicit_wait = false;
  for (const auto& step : script) explicit_wait |= step.kind == Step::Kind::AwaitRequest;
  if (!explicit_wait) script.insert(script.begin(), await_request());
}

std::string ScriptedDevice::received() {
  // The join makes the record complete and is skipped on later calls, when the thread is no longer
  // joinable.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return received_;
}

bool ScriptedDevice::was_contacted() {
  if (thread_.joinable()) thread_.join();
  return contacted_;
}

bool ScriptedDevice::client_closed() {
  if (thread_.joinable()) thread_.join();
  return client_closed_;
}

void ScriptedDevice::play(Connection& connection, std::chrono::steady_clock::time_point deadline) {
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never negative: a negative timeout would make poll wait without end.
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  contacted_ = true;

  // Reads what is there (waiting at most wait_ms); false once the client has closed.
  auto read_some = [&](int wait_ms) {
    std::string chunk;
    if (!connection.receive(wait_ms, chunk)) {
      client_closed_ = true;
      return false;
    }
    std::lock_guard lock(mutex_);
    received_ += chunk;
    return true;
  };
  auto head_complete = [&] {
    std::lock_guard lock(mutex_);
    // Searches all bytes so far, so an end of head split over two reads is found. A later
    // AwaitRequest is met at once by the first head.
    return received_.find("\r\n\r\n") != std::string::npos;
  };

  // Once this is false, waits and the final recording are skipped, but the remaining steps still
  // play.
  bool client_open = true;
  for (const auto& step : script_) {
    switch (step.kind) {
      case Step::Kind::AwaitRequest:
        while (client_open && !head_complete() && remaining_ms() > 0) client_open = read_some(50);
        break;
      case Step::Kind::Send:
        // A failed send ends the repeats, not the script.
        for (std::size_t i = 0; i < step.times && connection.send_all(step.bytes); ++i) {
        }
        break;
      case Step::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
      case Step::Kind::Close: connection.close_sending(); break;
      // A reset ends the session at once: later steps are not played and nothing more is recorded.
      case Step::Kind::Reset: connection.reset(); return;
    }
  }
  // Keep recording until the client closes (or the session limit passes).
  while (client_open && remaining_ms() > 0 && !stop_) client_open = read_some(std::min(50, remaining_ms()));
}

}  // namespace ioswitch::testing
