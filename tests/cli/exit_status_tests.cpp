#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cli/driver.h"
#include "common/failures.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using testing::FakeConsoleDevice;

// Every failure kind that the code declares, read from its declarations: a kind added there
// without a row fails here.
std::set<std::string> declared_kinds() {
  std::ifstream file(IOSWITCH_SOURCE_DIR "/common/failures.h");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  std::set<std::string> kinds;
  const std::regex declaration(
      R"re((?:IOSWITCH_KIND_NAME|IOSWITCH_FAILURE_KIND)\((\w+)[,)]|kind_name\(\) const \{ return u"(\w+)")re");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration); it != std::sregex_iterator(); ++it) {
    const std::string kind = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    if (kind != "Name") kinds.insert(kind);  // the macros' own parameter
  }
  return kinds;
}

TEST(ExitStatus, EveryFailureKindHasOneRow) {
  const std::set<std::string> kinds = declared_kinds();
  ASSERT_GE(kinds.size(), 18u) << "the declarations were not found";
  std::set<std::string> rows;
  for (const OutcomeRow& row : outcome_rows()) {
    EXPECT_TRUE(rows.insert(to_utf8(row.kind_name)).second) << to_utf8(row.kind_name) << " has two rows";
    // Nothing raised once the request went out may claim that nothing reached the device.
    EXPECT_NE(row.once_sending, kNotReached) << to_utf8(row.kind_name);
  }
  EXPECT_EQ(rows, kinds);
}

TEST(ExitStatus, RowsByKindAndPhase) {
  struct Case {
    TextView kind;
    bool request_begun;
    ExitStatus status;
  };
  const Case cases[] = {
      {u"EIdSocketError", false, kNotReached},
      {u"EIdSocketError", true, kReplyIncomplete},
      {u"EIdNotASocket", false, kNotReached},
      {u"EIdConnectTimeout", false, kNotReached},
      {u"EIdHostRequired", false, kNotReached},
      {u"EIdPortRequired", false, kNotReached},
      {u"EIdCouldNotBindSocket", false, kNotReached},
      {u"EIdStackInitializationFailed", false, kNotReached},
      {u"EIdWinsockStubError", false, kNotReached},
      {u"EIdReadTimeout", true, kReplyIncomplete},
      {u"EIdConnClosedGracefully", true, kReplyIncomplete},
      // Only a TLS handshake reads while connecting: a close there reached nothing.
      {u"EIdConnClosedGracefully", false, kNotReached},
      {u"ETLSError", false, kNotSent},
      {u"ETLSError", true, kReplyIncomplete},
      {u"EIdReadLnMaxLineLengthExceeded", true, kReplyIncomplete},
      {u"EIdHTTPProtocolException", true, kRefused},
      {u"EIdInvalidAlgorithm", true, kRefused},
      {u"EOutOfMemory", true, kOtherFailure},
      {u"EOutOfMemory", false, kOtherFailure},
      {u"EOSError", false, kOtherFailure},
      {u"EInOutError", false, kOtherFailure},
      {u"EInOutError", true, kOtherFailure},
      {u"ENotOneOfOurs", false, kOtherFailure},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_status(c.kind, c.request_begun), c.status) << to_utf8(c.kind) << c.request_begun;
}

TEST(ExitStatus, RepliesThatReturnNormally) {
  for (const int code : {200, 201, 204, 299}) EXPECT_EQ(reply_status(code), kSwitched) << code;
  for (const int code : {101, 199, 300, 401, 407, -1}) EXPECT_EQ(reply_status(code), kRefused) << code;
}

// A connector that fails at the connection step, or hands out a stream that fails once the
// request begins to go out.
class FailingConnector : public Connector {
 public:
  explicit FailingConnector(bool while_connecting) : while_connecting_(while_connecting) {}
  std::unique_ptr<Stream> open(const Endpoint&) override {
    if (while_connecting_) throw EIdSocketError(10061, u"Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
    return std::make_unique<FailingStream>();
  }

 private:
  class FailingStream : public Stream {
   public:
    void send_all(std::string_view) override {
      throw EIdSocketError(10054, u"Socket-Fehler # 10054\r\nVerbindung zur\u00FCckgesetzt.");
    }
    std::size_t receive(std::span<char>) override { return 0; }
    bool wait_readable(TimeLimit) override { return true; }
  };
  bool while_connecting_;
};

TEST(ExitStatus, DriverGivesTheOutcomeOnlyWhenAskedTo) {
  const std::vector<Text> arguments{u"ip=127.0.0.1", u"output=1", u"state=toggle"};
  struct Case {
    bool while_connecting;
    std::vector<Text> arguments;
    int outcome;
  };
  const Case cases[] = {
      {true, arguments, kNotReached},
      {false, arguments, kReplyIncomplete},
      {true, {u"ip=127.0.0.1"}, kUsage},
  };
  for (const auto& c : cases) {
    for (const bool outcome_status : {false, true}) {
      FailingConnector connector(c.while_connecting);
      FakeConsoleDevice out;
      FakeConsoleDevice err;
      const int status = run_program(c.arguments, connector, out, err, u"ioswitch", {.outcome_status = outcome_status});
      EXPECT_EQ(status, outcome_status ? c.outcome : 0) << c.outcome;
      EXPECT_EQ(err.all(), "");
    }
  }
  // The last-resort report keeps its 1.
  FailingConnector connector(true);
  FakeConsoleDevice out;
  out.fail_with = 101;
  FakeConsoleDevice err;
  EXPECT_EQ(run_program(arguments, connector, out, err, u"ioswitch", {.outcome_status = true}), kLastResort);
}

}  // namespace
}  // namespace ioswitch
