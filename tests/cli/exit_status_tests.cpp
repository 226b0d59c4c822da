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
    EXPECT_NE(row.once_sending, kSettingUnusable) << to_utf8(row.kind_name);
  }
  EXPECT_EQ(rows, kinds);
}

TEST(ExitStatus, RowsByKindAndPhase) {
  constexpr RunPhase kSettings = RunPhase::kReadingSettings;
  constexpr RunPhase kConnecting = RunPhase::kConnecting;
  constexpr RunPhase kSending = RunPhase::kSending;
  struct Case {
    TextView kind;
    RunPhase phase;
    ExitStatus status;
  };
  const Case cases[] = {
      {u"EIdSocketError", kConnecting, kNotReached},
      {u"EIdSocketError", kSending, kReplyIncomplete},
      {u"EIdNotASocket", kConnecting, kNotReached},
      {u"EIdConnectTimeout", kConnecting, kNotReached},
      {u"EIdHostRequired", kConnecting, kNotReached},
      {u"EIdPortRequired", kConnecting, kNotReached},
      {u"EIdCouldNotBindSocket", kConnecting, kNotReached},
      {u"EIdStackInitializationFailed", kConnecting, kNotReached},
      {u"EIdWinsockStubError", kConnecting, kNotReached},
      {u"ETLSError", kConnecting, kSettingUnusable},
      {u"ETLSError", kSending, kReplyIncomplete},
      {u"EIdReadTimeout", kSending, kReplyIncomplete},
      {u"EIdConnClosedGracefully", kSending, kReplyIncomplete},
      // Only a TLS handshake reads while connecting: a close there reached nothing.
      {u"EIdConnClosedGracefully", kConnecting, kNotReached},
      {u"EIdReadLnMaxLineLengthExceeded", kSending, kReplyIncomplete},
      {u"EIdHTTPProtocolException", kSending, kRefused},
      {u"EIdInvalidAlgorithm", kSending, kRefused},
      {u"EOutOfMemory", kSending, kOtherFailure},
      {u"EOutOfMemory", kConnecting, kOtherFailure},
      {u"EOutOfMemory", kSettings, kOtherFailure},
      {u"EOSError", kConnecting, kOtherFailure},
      // A password file that cannot be read, and a console write that failed.
      {u"EInOutError", kSettings, kSettingUnusable},
      {u"EInOutError", kConnecting, kOtherFailure},
      {u"EInOutError", kSending, kOtherFailure},
      {u"ENotOneOfOurs", kConnecting, kOtherFailure},
      {u"ENotOneOfOurs", kSettings, kOtherFailure},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_status(c.kind, c.phase), c.status) << to_utf8(c.kind) << " " << static_cast<int>(c.phase);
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
    Text password_file;
    int outcome;
  };
  const Text missing_file = u"/nonexistent/ioswitch-password";
  const Case cases[] = {
      {true, arguments, u"", kNotReached},
      {false, arguments, u"", kReplyIncomplete},
      {true, {u"ip=127.0.0.1"}, u"", kUsage},
      // The password file is read before the connection is made; nothing is sent.
      {true, arguments, missing_file, kSettingUnusable},
      {false, arguments, missing_file, kSettingUnusable},
      // An argument beats the file, which is then not read.
      {true, {u"ip=127.0.0.1", u"output=1", u"state=on", u"pwd="}, missing_file, kNotReached},
  };
  for (const auto& c : cases) {
    for (const bool outcome_status : {false, true}) {
      FailingConnector connector(c.while_connecting);
      FakeConsoleDevice out;
      FakeConsoleDevice err;
      const int status = run_program(c.arguments, connector, out, err, u"ioswitch",
                                     {.outcome_status = outcome_status, .password_file = c.password_file});
      EXPECT_EQ(status, outcome_status ? c.outcome : 0) << c.outcome;
      EXPECT_EQ(err.all(), "");
    }
  }
  // A console write that fails before the connection is made is no setting: its report line
  // gives 5.
  {
    FailingConnector connector(true);
    FakeConsoleDevice out(FakeConsoleDevice::Kind::Character);
    out.fail_with = 28;  // no space left on the device
    out.failing_writes = 1;
    FakeConsoleDevice err;
    EXPECT_EQ(run_program({}, connector, out, err, u"ioswitch", {.outcome_status = true}), kOtherFailure);
    EXPECT_EQ(out.writes.back(), "EInOutError: E/A-Fehler 28\r\n");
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
