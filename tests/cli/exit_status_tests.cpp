#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli/driver.h"
#include "common/failures.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using testing::FakeConsoleDevice;

constexpr RunPhase kPhases[] = {RunPhase::kReadingSettings, RunPhase::kConnecting, RunPhase::kSending};

// A file of the source tree, its line ends as LF alone.
std::string source_file(const std::string& path) {
  std::ifstream file(IOSWITCH_SOURCE_DIR "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string content = text.str();
  std::erase(content, '\r');
  return content;
}

// Every failure kind that the code declares, read from its declarations.
std::set<std::string> declared_kinds() {
  const std::string source = source_file("common/failures.h");
  std::set<std::string> kinds;
  const std::regex declaration(
      R"re((?:IOSWITCH_KIND_NAME|IOSWITCH_FAILURE_KIND)\((\w+)[,)]|kind_name\(\) const \{ return u"(\w+)")re");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration); it != std::sregex_iterator(); ++it) {
    const std::string kind = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    if (kind != "Name") kinds.insert(kind);  // the macros' own parameter
  }
  return kinds;
}

// The statuses that a report line of this kind gives in some phase of a run.
std::set<int> statuses_of(const std::string& kind) {
  std::set<int> statuses;
  for (const RunPhase phase : kPhases) statuses.insert(failure_status(from_ascii(kind), phase));
  return statuses;
}

TEST(ExitStatus, NothingSentIsNeverClaimedOnceSending) {
  const std::set<std::string> kinds = declared_kinds();
  ASSERT_GE(kinds.size(), 18u) << "the declarations were not found";
  for (const std::string& kind : kinds) {
    // Nothing raised once the request went out may claim that nothing reached the device.
    const ExitStatus status = failure_status(from_ascii(kind), RunPhase::kSending);
    EXPECT_NE(status, kNotReached) << kind;
    EXPECT_NE(status, kSettingUnusable) << kind;
  }
}

// Where a guide lists the outcome statuses: the file, the text that its list follows, the
// entries (the first group of each match is the status; the entry runs from its match to the
// next one, or, with from_printed_text, from the end of the one before up to and with its
// match), and where the list ends (searched from the first entry on). A list of the outcome
// statuses names each kind at least under the status it gives while connecting, the phase in
// which every kind can arise; a list from_printed_text cannot tell the phases apart and names
// each kind once.
struct GuideList {
  std::string file;
  std::string after;
  std::string entry;
  std::string end;
  std::set<int> statuses;
  bool from_printed_text = false;
};

const std::set<int> kEveryStatus = {kSwitched,   kLastResort,   kUsage,           kRefused,
                                    kNotReached, kOtherFailure, kReplyIncomplete, kSettingUnusable};

// Each entry's status and its text.
std::vector<std::pair<int, std::string>> entries_of(const GuideList& list) {
  const std::string text = source_file(list.file);
  const std::size_t from = text.find(list.after);
  if (from == std::string::npos) return {};
  const std::regex entry(list.entry);
  std::smatch first;
  if (!std::regex_search(text.begin() + from, text.end(), first, entry)) return {};
  const auto start = first[0].first;
  std::smatch end;
  const auto stop = std::regex_search(start + 1, text.end(), end, std::regex(list.end)) ? end[0].first : text.end();
  std::vector<std::pair<int, std::string>> entries;
  auto previous = start;
  for (auto it = std::sregex_iterator(start, stop, entry); it != std::sregex_iterator(); ++it) {
    const int status = std::stoi((*it)[1].str());
    if (list.from_printed_text) {
      entries.emplace_back(status, std::string(previous, (*it)[0].second));
      previous = (*it)[0].second;
    } else {
      if (!entries.empty()) entries.back().second = std::string(previous, (*it)[0].first);
      entries.emplace_back(status, "");
      previous = (*it)[0].first;
    }
  }
  if (!list.from_printed_text && !entries.empty()) entries.back().second = std::string(previous, stop);
  return entries;
}

// Every guide that tells what the statuses mean lists each status once, and each failure kind
// it names under a status gives that status in some phase of a run, and is named under the
// status it gives while connecting: a status changed in the code or written wrongly in a copy
// fails here. (A kind without a row of its own counts as any other report line, 5: a guide
// that lists it elsewhere fails here too.)
TEST(ExitStatus, GuidesGiveTheStatusesOfTheCode) {
  const std::set<std::string> kinds = declared_kinds();
  ASSERT_GE(kinds.size(), 18u) << "the declarations were not found";
  const std::string table_row = R"(\n\| ([0-9]) \|)";
  const std::string table_end = R"(\n(?!\|))";
  const GuideList lists[] = {
      {"README.md", "## Exit status", table_row, table_end, kEveryStatus},
      {"docs/ioswitch.1.in", ".SH EXIT STATUS", R"(\n\.TP\n\.B ([0-9])\n)", R"(\n\.SH )", kEveryStatus},
      {"docs/scripting.md", "## What ioswitch prints, and the status that tells", table_row, table_end, kEveryStatus},
      // The script that reads the outcome from what was printed: its case patterns, each
      // followed by the status it gives.
      {"docs/scripting.md",
       "## Without the outcome status",
       R"(status=([0-9]) ;;)",
       R"(\nesac)",
       {kSwitched, kUsage, kRefused, kNotReached, kOtherFailure, kReplyIncomplete, kSettingUnusable},
       true},
      {"docs/examples/ioswitch-switch.sh", "returns that status", R"(\n# {3}([0-9])  )", R"(\n(?!# {3}))",
       kEveryStatus},
      {"docs/examples/garden-lamp.cmd", "the outcome status of ioswitch", R"(\nrem {3}([0-9])  )", R"(\n(?!rem {3}))",
       kEveryStatus},
      {"packaging/windows/using-ioswitch.txt", "Exit status (ERRORLEVEL)", R"(\n {2}([0-9])  )", R"(\n(?! {2}))",
       kEveryStatus},
  };
  for (const GuideList& list : lists) {
    SCOPED_TRACE(list.file + ", after \"" + list.after + "\"");
    std::multiset<int> listed;
    std::map<std::string, std::set<int>> named;
    for (const auto& [status, text] : entries_of(list)) {
      listed.insert(status);
      for (const std::string& kind : kinds) {
        if (!std::regex_search(text, std::regex("\\b" + kind + "\\b"))) continue;
        named[kind].insert(status);
        EXPECT_TRUE(statuses_of(kind).contains(status)) << kind << " is listed under status " << status;
      }
    }
    EXPECT_EQ(listed, std::multiset<int>(list.statuses.begin(), list.statuses.end()));
    for (const auto& [kind, statuses] : named) {
      if (list.from_printed_text) {
        EXPECT_EQ(statuses.size(), 1u) << kind << " is listed more than once";
      } else {
        EXPECT_TRUE(statuses.contains(failure_status(from_ascii(kind), RunPhase::kConnecting)))
            << kind << " is not listed under the status it gives while connecting";
      }
    }
  }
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
