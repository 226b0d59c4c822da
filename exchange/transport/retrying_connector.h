// A connection step that is tried again when it fails in a way that can pass: a device that is
// rebooting or on flaky Wi-Fi refuses or misses a connection now and then (opt-in through
// IOSWITCH_CONNECT_RETRIES). Only the connection step is repeated, never a request: nothing
// of the request has been sent while a connection is being made.
#pragma once

#include <chrono>
#include <functional>

#include "common/failures.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

// Whether a failure of the connection step may pass on a later attempt: a connect that timed
// out, was refused, found the network or the host unreachable or down, and a name lookup that
// asks to try again.
bool connection_may_pass(const Exception& failure);

// The wait before the attempt after `retry` earlier retries: 1 s, 2 s, 4 s, then 8 s.
std::chrono::seconds retry_wait(int retry);

class RetryingConnector : public Connector {
 public:
  using Wait = std::function<void(std::chrono::seconds)>;

  // At most `retries` further attempts, each with a new socket; `wait` sleeps.
  RetryingConnector(Connector& connector, int retries, Wait wait);

  void start() override { connector_.start(); }
  std::uint16_t default_port() const override { return connector_.default_port(); }
  std::unique_ptr<Stream> open(const Endpoint& endpoint) override;

 private:
  Connector& connector_;
  int retries_;
  Wait wait_;
};

}  // namespace ioswitch
