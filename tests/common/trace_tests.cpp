// The trace's own rules: nothing while it is off, lines held until the password is known,
// the password masked in every form however short, bytes from the wire shown as they came.
#include "common/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ioswitch {
namespace {

struct RecordingSink final : TraceSink {
  std::vector<Text> lines;
  void write_line(TextView line) noexcept override { lines.emplace_back(line); }
};

// The line without its milliseconds.
Text text_of(const Text& line) {
  // The stamp ends at the first " ms] ", whose five characters are skipped: in "[0 ms] one" it is
  // found at 2, so the text starts at 7.
  const std::size_t end = line.find(u" ms] ");
  EXPECT_TRUE(line.starts_with(u"[") && end != Text::npos) << to_utf8(line);
  return line.substr(end + 5);
}

std::vector<Text> texts(const RecordingSink& sink) {
  std::vector<Text> out;
  for (const Text& line : sink.lines) out.push_back(text_of(line));
  return out;
}

TEST(Trace, OffUnlessAScopeHoldsASink) {
  EXPECT_FALSE(tracing());
  {
    const TraceScope off(nullptr);
    EXPECT_FALSE(tracing());
  }
  RecordingSink sink;
  {
    const TraceScope on(&sink);
    EXPECT_TRUE(tracing());
  }
  EXPECT_FALSE(tracing());
  trace(u"after");
  EXPECT_TRUE(sink.lines.empty());
}

TEST(Trace, LinesWaitForThePasswordAndAreMaskedInEveryForm) {
  RecordingSink sink;
  {
    const TraceScope scope(&sink);
    // No password is known yet, so the line is held. It must still come out masked, although it
    // was traced before the password was set.
    trace(u"Einstellung IOSWITCH_PASSWORD_FILE=\"/home/gr\u00FCn\tx\"");
    EXPECT_TRUE(sink.lines.empty());
    set_trace_password(u"gr\u00FCn\tx");
    trace(u"typed gr\u00FCn\tx, sent gr?n%09x");
    // The same password in three forms: UTF-8 with \xC3\xBC, the request's form with ? and %09,
    // and a single-byte form with \xFC.
    trace_wire(u"< ", "X: gr\xC3\xBCn\tx gr?n%09x gr\xFCn\tx");
    trace_request_line("GET /outputaccess1?PW=gr?n%09x&State=ON& HTTP/1.1");
  }
  EXPECT_EQ(texts(sink), (std::vector<Text>{u"Einstellung IOSWITCH_PASSWORD_FILE=\"/home/***\"", u"typed ***, sent ***",
                                            u"< X: *** *** ***", u"> GET /outputaccess1?PW=***&State=ON& HTTP/1.1"}));
}

TEST(Trace, AShortPasswordIsMaskedWhereverItStandsButNotInTheMilliseconds) {
  RecordingSink sink;
  {
    const TraceScope scope(&sink);
    set_trace_password(u"1");
    trace(u"port 10061");
  }
  ASSERT_EQ(sink.lines.size(), 1u);
  // Masking the stamp as well would turn "[1 ms] " into "[*** ms] ". In the text both 1s of 10061
  // are replaced, which leaves 006 between them.
  EXPECT_TRUE(sink.lines[0].starts_with(u"[0 ms] ") || sink.lines[0].starts_with(u"[1 ms] ")) << to_utf8(sink.lines[0]);
  EXPECT_EQ(text_of(sink.lines[0]), u"port ***006***");
}

TEST(Trace, AnEmptyPasswordStillHidesTheRequestsValue) {
  RecordingSink sink;
  {
    const TraceScope scope(&sink);
    set_trace_password(u"");
    // PW=& is expected as PW=***&, so the trace does not reveal that the value is empty.
    trace_request_line("GET /outputaccess1?PW=&State=ON& HTTP/1.1");
    trace(u"nothing to mask");
  }
  EXPECT_EQ(texts(sink), (std::vector<Text>{u"> GET /outputaccess1?PW=***&State=ON& HTTP/1.1", u"nothing to mask"}));
}

TEST(Trace, ControlBytesAndBytesOutsideAsciiAreEscapedAndEachLineStaysOne) {
  RecordingSink sink;
  {
    const TraceScope scope(&sink);
    set_trace_password(u"pw");
    // The length is given because the text holds a zero byte, at which a plain literal would end
    // after "a". The backslash, the tenth byte, passes unescaped.
    trace_wire(u"< ", std::string("a\x00\x1B[2J\x7F\xC3\xA4\\", 10));
    // The CR LF inside the text is escaped to keep it one line, while those at its end are
    // dropped.
    trace(u"EIdSocketError: Socket-Fehler # 10061\r\nVerbindung abgelehnt.\r\n\r\n");
  }
  EXPECT_EQ(texts(sink), (std::vector<Text>{u"< a\\x00\\x1B[2J\\x7F\\xC3\\xA4\\",
                                            u"EIdSocketError: Socket-Fehler # 10061\\x0D\\x0AVerbindung abgelehnt."}));
}

TEST(Trace, LinesHeldWhenThePasswordNeverComesGoOutAtTheEnd) {
  RecordingSink sink;
  {
    // No password is set in this scope, so the lines wait for its end. The check must therefore
    // stand after the block.
    const TraceScope scope(&sink);
    trace(u"one");
    trace(u"two");
  }
  EXPECT_EQ(texts(sink), (std::vector<Text>{u"one", u"two"}));
}

TEST(Trace, AddressesAsText) {
  const std::uint8_t v4[] = {192, 0, 2, 10};
  EXPECT_EQ(address_text(false, v4), u"192.0.2.10");
  const std::uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(address_text(true, loopback), u"::1");
  // The groups are 2001:db8:0:0:1:0:0:2a, with two zero runs of equal length. The first becomes ::
  // and the second is written out.
  const std::uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x2a};
  EXPECT_EQ(address_text(true, v6), u"2001:db8::1:0:0:2a");
}

}  // namespace
}  // namespace ioswitch
