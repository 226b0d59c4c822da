// The program under a limit on its address space (tests/CMakeLists.txt builds these tests
// only where such a limit bounds the program itself).
//
// A body printed under the limit: whatever the limit, the program prints the right text
// whole, or the report of too little memory alone. Never wrong characters (a converter that
// exists taken for absent), never half a body followed by the report.
// The limits are found by search, not known in advance: the lowest limit found that gives the
// right text, then limits below it in steps of a page, down to the first that gives the report
// alone and some way further, past where a converter's module would no longer load. Every run
// in between gives one of the two.
//
// Bodies larger than the memory the program may use end in a report, never in a crash.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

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

struct Body {
  const char* name;
  std::string content_type;
  std::string bytes;
  std::string out;  // the right text, with the line end
};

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
    ScriptedDevice device({send("HTTP/1.1 200 OK\r\nContent-Type: " + body.content_type +
                                "\r\nContent-Length: " + std::to_string(body.bytes.size()) + "\r\n\r\n" + body.bytes),
                           close_connection()});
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
