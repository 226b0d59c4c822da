/*
 * Checks which connection failures are worth another attempt and how RetryingConnector repeats
 * them. It wraps another Connector and takes the number of retries and a function that does the
 * waiting. The tests pass a FlakyConnector that fails a set number of times, and a function that
 * records the waits instead of sleeping, so no network or real time is involved. Comparing the
 * attempts counted by the one with the waits seen by the other shows the whole course of an open.
 */
#include "exchange/transport/retrying_connector.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "exchange/transport/tls_connector.h"

namespace ioswitch {
namespace {

using std::chrono::seconds;

class IdleStream : public Stream {
 public:
  void send_all(std::string_view) override {}
  std::size_t receive(std::span<char>) override { return 0; }
  bool wait_readable(TimeLimit) override { return true; }
};

// Fails the first `failures` attempts with the given failure, then connects.
class FlakyConnector : public Connector {
 public:
  FlakyConnector(std::function<void()> raise, int failures) : raise_(std::move(raise)), failures_(failures) {}
  std::unique_ptr<Stream> open(const Endpoint&) override {
    // The attempt is counted before the failure is raised, so failed ones count too. With
    // failures_ at 2, attempts 1 and 2 raise and the third connects. raise_ has to throw,
    // otherwise the attempt connects after all.
    if (++attempts <= failures_) raise_();
    return std::make_unique<IdleStream>();
  }
  int attempts = 0;

 private:
  std::function<void()> raise_;
  int failures_;
};

std::function<void()> socket_error(std::int32_t code) {
  return [code] { throw EIdSocketError(code, u"Socket-Fehler # " + decimal(code)); };
}

const Endpoint kDevice{u"192.0.2.10", 80, false};

TEST(RetryingConnector, FailuresThatMayPass) {
  for (const std::int32_t code : {10060, 10061, 10050, 10051, 10064, 10065, 11002})
    EXPECT_TRUE(connection_may_pass(EIdSocketError(code, u""))) << code;
  EXPECT_TRUE(connection_may_pass(EIdConnectTimeout(kConnectTimeout)));
  for (const std::int32_t code : {11001, 11003, 11004, 10047, 10049, 10013, 10054, 10053, 0})
    EXPECT_FALSE(connection_may_pass(EIdSocketError(code, u""))) << code;
  // The code 10061 may pass in an EIdSocketError, as shown above, but not in this class: the type
  // of the failure counts as well as its code.
  EXPECT_FALSE(connection_may_pass(EIdNotASocket(10061, u"")));
  EXPECT_FALSE(connection_may_pass(EIdReadTimeout(kReadTimeout)));
  EXPECT_FALSE(connection_may_pass(EIdHostRequired(kHostRequired)));
  EXPECT_FALSE(connection_may_pass(EIdCouldNotBindSocket(kCouldNotBind)));
  // A failed TLS check or a close in the middle of the handshake is no passing trouble.
  EXPECT_FALSE(connection_may_pass(ETLSError(u"")));
  EXPECT_FALSE(connection_may_pass(EIdConnClosedGracefully(kConnClosedGracefully)));
}

TEST(RetryingConnector, KeepsTheDefaultPortOfWhatItRetries) {
  FlakyConnector plain([] {}, 0);
  EXPECT_EQ(RetryingConnector(plain, 2, [](std::chrono::seconds) {}).default_port(), 80);
  TlsConnector tls(plain, {}, {});
  EXPECT_EQ(RetryingConnector(tls, 2, [](std::chrono::seconds) {}).default_port(), 443);
}

TEST(RetryingConnector, TriesAgainAfterWaitsThatDoubleUpToEightSeconds) {
  struct Case {
    int retries;
    int failures;
    int attempts;
    bool connects;
  };
  // Attempts are the smaller of failures and retries, plus one. With 2 retries and 3 failures
  // there are 3 attempts, and the last failure reaches the caller.
  const Case cases[] = {
      {0, 0, 1, true},  {0, 1, 1, false}, {1, 1, 2, true},     {2, 2, 3, true},
      {2, 3, 3, false}, {10, 6, 7, true}, {10, 99, 11, false},
  };
  for (const auto& c : cases) {
    FlakyConnector flaky(socket_error(10061), c.failures);
    std::vector<seconds> waits;
    RetryingConnector connector(flaky, c.retries, [&](seconds wait) { waits.push_back(wait); });
    if (c.connects) {
      EXPECT_NE(connector.open(kDevice), nullptr);
    } else {
      EXPECT_THROW(connector.open(kDevice), EIdSocketError);
    }
    EXPECT_EQ(flaky.attempts, c.attempts) << c.retries << " " << c.failures;
    const std::vector<seconds> all{seconds(1), seconds(2), seconds(4), seconds(8), seconds(8),
                                   seconds(8), seconds(8), seconds(8), seconds(8), seconds(8)};
    // A wait lies between two attempts, with none after the last, so there is one fewer than
    // attempts. Seven attempts wait 1, 2, 4, 8, 8 and 8 seconds. The ten entries of `all` suffice
    // for 11 attempts; a case with more needs a longer list.
    EXPECT_EQ(waits, std::vector<seconds>(all.begin(), all.begin() + (c.attempts - 1)));
  }
}

TEST(RetryingConnector, OtherFailuresAreReportedAtOnce) {
  for (const auto& raise : {socket_error(11001), socket_error(10013),
                            std::function<void()>([] { throw EIdHostRequired(kHostRequired); })}) {
    // With a single failure a wrongly made second attempt would connect, so the missing exception
    // would give it away too.
    FlakyConnector flaky(raise, 1);
    int waits = 0;
    RetryingConnector connector(flaky, 10, [&](seconds) { ++waits; });
    EXPECT_THROW(connector.open(kDevice), Exception);
    EXPECT_EQ(flaky.attempts, 1);
    EXPECT_EQ(waits, 0);
  }
  // A connect that timed out is tried again.
  FlakyConnector slow([] { throw EIdConnectTimeout(kConnectTimeout); }, 1);
  RetryingConnector connector(slow, 1, [](seconds) {});
  EXPECT_NE(connector.open(kDevice), nullptr);
  EXPECT_EQ(slow.attempts, 2);
}

}  // namespace
}  // namespace ioswitch
