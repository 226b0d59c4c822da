// The program under a limit on its address space (tests/CMakeLists.txt builds these tests
// only where such a limit bounds the program itself).
//
// A body printed under the limit: whatever the limit, the program prints the right text
// whole, or the report of too little memory alone. Never wrong characters (a converter that
// exists taken for absent), never half a body followed by the report.
// The limits are found by search, not known in advance: the lowest limit found that gives the
// right text, then limits below it in steps of a page, down to the first that gives the report
// alone and some way further, past where a converter's module would no longer load. Every run
// in between gives one of the two. Long bodies are scanned in coarser steps, and a long body
// prints under about its own size. Where even the report line cannot be written, the
// last-resort report goes to standard error with status 1: never a signal.
//
// Bodies larger than the memory the program may use end in a report, never in a crash.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/expectations.h"
#include "tests/robustness/hostile_device.h"
#include "tests/support/posix/latin1_locale.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

constexpr unsigned long long kPage = 4096;
// Below the lowest limit the search begins with the program cannot start; the highest leaves
// it all it could want.
constexpr unsigned long long kLowest = 1ULL << 20;
constexpr unsigned long long kHighest = 1ULL << 30;
// How far below the right text the report must have come, and how far past it the runs go on.
constexpr int kMostSteps = 1024;
constexpr int kStepsPastReport = 64;

enum class Outcome { RightText, ReportAlone, Other };

// How the reply marks the body's end.
enum class Framing { Counted, ToTheClose, Chunked };

struct Body {
  const char* name;
  std::string content_type;
  std::string bytes;
  std::string out;  // the right text, with the line end
  Framing framing = Framing::Counted;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The reply that carries the body, chunked in pieces of 1 MiB.
std::string reply_of(const Body& body) {
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + body.content_type + "\r\n";
  switch (body.framing) {
    case Framing::Counted:
      return reply + "Content-Length: " + std::to_string(body.bytes.size()) + "\r\n\r\n" + body.bytes;
    case Framing::ToTheClose: return reply + "\r\n" + body.bytes;
    case Framing::Chunked: break;
  }
  reply += "Transfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.bytes.size(); at += kMiB) {
    const std::string_view chunk = std::string_view(body.bytes).substr(at, kMiB);
    std::ostringstream size;
    size << std::hex << chunk.size();
    reply += size.str() + "\r\n";
    reply += chunk;
    reply += "\r\n";
  }
  return reply + "0\r\n\r\n";
}

// `text` in UTF-8 as the bytes of `charset`.
std::string encoded(const std::string& text, const char* charset) {
  const iconv_t converter = iconv_open(charset, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string bytes(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out = bytes.data();
  std::size_t out_left = bytes.size();
  EXPECT_EQ(iconv(converter, &in, &in_left, &out, &out_left), 0u) << charset;
  iconv_close(converter);
  bytes.resize(bytes.size() - out_left);
  return bytes;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string all;
  all.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += piece;
  return all;
}

class MemoryLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { latin1_ = std::make_unique<Latin1Locale>(); }
  static void TearDownTestSuite() { latin1_.reset(); }

  std::vector<std::string> latin1_environment() {
    if (!latin1_->made()) return {};
    return latin1_->environment();
  }

  // One run of the binary under `limit` bytes of address space.
  static Outcome run_under(unsigned long long limit, const Body& body, const std::vector<std::string>& environment,
                           std::string& seen) {
    ScriptedDevice device({send(reply_of(body)), close_connection()});
    const ProgramRun run = run_against(device, {}, environment, ChildLimits{limit});
    std::ostringstream shown;
    shown << "under " << limit << " bytes: exit " << run.exit_status << ", signal " << run.signal << ", "
          << run.out.size() << " bytes out, ending \""
          << run.out.substr(run.out.size() - std::min<std::size_t>(60, run.out.size())) << "\", stderr \""
          << run.err.substr(0, 200) << "\"";
    seen = shown.str();
    if (run.exit_status != 0 || !run.err.empty()) return Outcome::Other;
    if (run.out == body.out) return Outcome::RightText;
    if (run.out == kOutOfMemoryReport) return Outcome::ReportAlone;
    return Outcome::Other;
  }

  // The search; every run that gives wrong output fails the test.
  static void scan(const Body& body, const std::vector<std::string>& environment) {
    std::string seen;
    ASSERT_EQ(run_under(kHighest, body, environment, seen), Outcome::RightText) << body.name << " " << seen;
    // The lowest limit that gives the right text, to a page: a run that gives neither the right
    // text nor the report only says the program could not start.
    unsigned long long low = kLowest, high = kHighest;
    while (high - low > kPage) {
      const unsigned long long middle = (low + high) / 2 / kPage * kPage;
      const Outcome outcome = run_under(middle, body, environment, seen);
      (outcome == Outcome::RightText ? high : low) = middle;
    }
    // From there down, page by page, to the first report and on.
    int last_step = kMostSteps;
    for (int step = 1; step <= last_step; ++step) {
      const unsigned long long limit = high - step * kPage;
      const Outcome outcome = run_under(limit, body, environment, seen);
      if (outcome == Outcome::ReportAlone && last_step == kMostSteps) last_step = step + kStepsPastReport;
      ASSERT_NE(outcome, Outcome::Other) << body.name << ", " << step << " pages below the right text, " << seen;
    }
    EXPECT_LT(last_step, kMostSteps) << body.name << ": no report within " << kMostSteps
                                     << " pages below the right text at " << high;
  }

  // From `from` down in steps of `step` to the first limit that gives the report, and two
  // steps on: every run gives the right text or the report alone. Returns the lowest limit
  // that gave the right text.
  static unsigned long long scan_in_steps(const Body& body, unsigned long long from, unsigned long long step) {
    std::string seen;
    unsigned long long lowest_right = 0;
    int steps_past_report = -1;
    for (unsigned long long limit = from; limit > step && steps_past_report < 2; limit -= step) {
      const Outcome outcome = run_under(limit, body, default_environment(), seen);
      EXPECT_NE(outcome, Outcome::Other) << body.name << ", " << seen;
      if (outcome == Outcome::Other) break;
      if (outcome == Outcome::RightText && steps_past_report < 0) lowest_right = limit;
      if (outcome == Outcome::ReportAlone || steps_past_report >= 0) ++steps_past_report;
    }
    EXPECT_GE(steps_past_report, 0) << body.name << ": no report down to " << step;
    return lowest_right;
  }

  // A long body costs about its own size in address space, however it arrives: growing the
  // block that holds it never needs the old and the new block at once, nor room to align it.
  // Scanned down from two and a half times the body in steps of a quarter of it; a body that
  // needed twice its size would not print at the start. `most`: the lowest limit that prints
  // it, at most, in bodies.
  static void expect_about_its_own_size(const Body& body, double most) {
    const unsigned long long size = body.bytes.size();
    const unsigned long long lowest = scan_in_steps(body, size * 5 / 2 / kPage * kPage, size / 4 / kPage * kPage);
    EXPECT_GT(lowest, 0u) << body.name << ": not even the first limit printed it";
    EXPECT_LE(lowest, static_cast<unsigned long long>(most * size)) << body.name;
  }

  static std::unique_ptr<Latin1Locale> latin1_;
};

std::unique_ptr<Latin1Locale> MemoryLimit::latin1_;

// About 1 MiB of Japanese text in Shift_JIS: its converter is a module of the C library,
// loaded when the body's charset is known, after the body is held.
const std::string kJapaneseLine =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9"
    "\xE3\x83\x88 abc\r\n";
const std::size_t kJapaneseLines = 40000;

Body shift_jis_body(bool latin1_console) {
  return {"Shift_JIS", "text/plain; charset=Shift_JIS", encoded(repeated(kJapaneseLine, kJapaneseLines), "SHIFT_JIS"),
          repeated(latin1_console ? std::string("???????? abc\r\n") : kJapaneseLine, kJapaneseLines) + "\r\n"};
}

// Many pieces of "a", then one piece of bytes that are no UTF-8: each of those becomes U+FFFD,
// three bytes in UTF-8 where the console's room for a piece is taken from the bytes.
Body invalid_bytes_last(bool latin1_console) {
  const std::size_t piece = 16384;
  return {"a piece of invalid bytes last", "text/plain; charset=utf-8",
          std::string(64 * piece, 'a') + std::string(piece, '\xFF'),
          std::string(64 * piece, 'a') + repeated(latin1_console ? "?" : "\xEF\xBF\xBD", piece) + "\r\n"};
}

Body plain_text(const char* name, std::size_t size, Framing framing) {
  return Body{name, "text/plain; charset=utf-8", std::string(size, 'a'), std::string(size, 'a') + "\r\n", framing};
}

// The limit that the reliability notes name for a body of 100 MiB.
TEST_F(MemoryLimit, AHundredMiBPrintUnderThreeHundred) {
  std::string seen;
  EXPECT_EQ(run_under(300 * kMiB, plain_text("100 MiB to the close", 100 * kMiB, Framing::ToTheClose),
                      default_environment(), seen),
            Outcome::RightText)
      << seen;
}

TEST_F(MemoryLimit, ALongBodyToTheCloseNeedsAboutItsOwnSize) {
  // The block doubles to twice the body for its last byte.
  expect_about_its_own_size(plain_text("32 MiB and a byte to the close", 32 * kMiB + 1, Framing::ToTheClose), 2.0);
}

TEST_F(MemoryLimit, ALongChunkedBodyNeedsAboutItsOwnSize) {
  expect_about_its_own_size(plain_text("32 MiB in chunks of 1 MiB", 32 * kMiB, Framing::Chunked), 2.5);
}

TEST_F(MemoryLimit, ALongCountedBodyNeedsAboutItsOwnSize) {
  expect_about_its_own_size(plain_text("16 MiB counted", 16 * kMiB, Framing::Counted), 1.75);
}

// In a locale that is not UTF-8, short of memory: the console's converter cannot be loaded,
// and neither may be the converter of the last-resort report, nor the locale itself. Every
// run from a limit under which the program cannot start to one under which it does its work
// ends as the program ends: its text and status 0, the report of too little memory and
// status 0, or the last-resort report of it on standard error and status 1; never by a
// signal, never the text in another set. A locale that is not installed is taken at its
// name's word, under every limit.
TEST_F(MemoryLimit, ShortOfMemoryInALatin1LocaleNeverAborts) {
  const std::regex last_resort(
      "Exception EOutOfMemory in Modul ioswitch bei [0-9A-F]{8}\\.\r\nZu wenig Arbeitsspeicher\\.\r\n\r\n");
  const std::vector<std::string> not_installed{std::string("LC_ALL=") + Latin1Locale::kName, "LOCPATH=/nonexistent",
                                               "PATH=/usr/bin:/bin"};
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    bool with_device;
    std::string text;  // standard output of a run that does its work
  };
  std::vector<Case> cases{
      {"not installed, no arguments", not_installed, false, kUsageBytes},
      {"not installed, a device that answers", not_installed, true, kGreetingLatin1 + "\r\n"},
  };
  const std::vector<std::string> installed = latin1_environment();
  if (!installed.empty()) {
    cases.push_back({"no arguments", installed, false, kUsageBytes});
    cases.push_back({"a device that answers", installed, true, kGreetingLatin1 + "\r\n"});
  }
  for (const Case& c : cases) {
    int worked = 0, last_resorts = 0;
    for (unsigned long long limit = 2 * kMiB; limit <= 6 * kMiB; limit += 8 * kPage) {
      ProgramRun run;
      if (c.with_device) {
        ScriptedDevice device(
            {send(kOk + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 7\r\n\r\n" + kGreeting),
             close_connection()});
        run = run_against(device, {}, c.environment, ChildLimits{limit});
      } else {
        run = run_binary({}, StdoutMode::Pipe, c.environment, false, "", ChildLimits{limit});
      }
      const std::string shown = std::string(c.what) + " under " + std::to_string(limit) + " bytes: exit " +
                                std::to_string(run.exit_status) + ", signal " + std::to_string(run.signal) +
                                ", out \"" + run.out + "\", err \"" + run.err.substr(0, 200) + "\"";
      ASSERT_EQ(run.signal, 0) << shown;
      if (run.exit_status == 0) {
        EXPECT_TRUE(run.out == c.text || run.out == kOutOfMemoryReport) << shown;
        EXPECT_EQ(run.err, "") << shown;
        worked += run.out == c.text;
      } else if (run.exit_status == 1) {
        EXPECT_TRUE(std::regex_match(run.err, last_resort)) << shown;
        ++last_resorts;
      } else {
        // The dynamic loader could not start the program: its own words, before any of ours.
        EXPECT_EQ(run.exit_status, 127) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.find("Exception"), std::string::npos) << shown;
      }
    }
    EXPECT_GT(worked, 0) << c.what << ": no limit let the program do its work";
    EXPECT_GT(last_resorts, 0) << c.what << ": no limit led to the last-resort report";
  }
  if (installed.empty()) IOSWITCH_CANNOT_RUN_HERE() << Latin1Locale::not_made();
}

TEST_F(MemoryLimit, Utf8Console) {
  scan(shift_jis_body(false), default_environment());
  scan(invalid_bytes_last(false), default_environment());
}

TEST_F(MemoryLimit, Latin1Console) {
  const std::vector<std::string> environment = latin1_environment();
  if (environment.empty()) IOSWITCH_CANNOT_RUN_HERE() << Latin1Locale::not_made();
  scan(shift_jis_body(true), environment);
  scan(invalid_bytes_last(true), environment);
  // Both converters at once: windows-1252 to text, text to ISO-8859-1 with substitutes.
  const std::string line =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC 1\r\n";
  scan({"windows-1252", "text/plain; charset=windows-1252", encoded(repeated(line, 60000), "CP1252"),
        repeated("Gr\xFC\xDF"
                 "e EUR 1\r\n",
                 60000) +
            "\r\n"},
       environment);
}

TEST(HostileReplies, BodiesLargerThanTheMemoryLimit) {
  // 256 MiB of address space against 400 MiB bodies: a body that is never shown is read
  // through the input buffer and costs nothing; one that would be printed cannot be held,
  // and that is reported like any other failure, with exit status 0.
  const ChildLimits limits{256ULL << 20};
  const std::string mebibyte(1 << 20, 'x');
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::string out;
  };
  const Case cases[] = {
      {"unshown 202 body, counted",
       {send("HTTP/1.1 202 Accepted\r\nContent-Length: 419430400\r\n\r\n"), send_repeated(mebibyte, 400)},
       ""},
      {"unshown 206 body, up to the close",
       {send("HTTP/1.1 206 Partial\r\n\r\n"), send_repeated(mebibyte, 400), close_connection()},
       ""},
      {"failing body",
       {send("HTTP/1.1 500 Oops\r\n\r\n"), send_repeated(mebibyte, 400), close_connection()},
       protocol_report("HTTP/1.1 500 Oops")},
      {"shown body, counted",
       {send(kOk + "Content-Length: 419430400\r\n\r\n"), send_repeated(mebibyte, 400)},
       kOutOfMemoryReport},
      {"shown body, chunked",
       {send(kChunked), send_repeated("100000\r\n" + mebibyte + "\r\n", 400)},
       kOutOfMemoryReport},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(c.script);
    const ProgramRun run = run_against(device, {}, default_environment(), limits);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.signal, 0) << c.name;
  }
}

}  // namespace
}  // namespace ioswitch::testing
