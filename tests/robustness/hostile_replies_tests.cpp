// A catalogue of hostile and broken device replies, each run through the real binary on
// loopback. Every case ends in the outcome the reply rules give or in one of our documented
// choices (docs/reliability.md), with nothing on standard error and exit status 0. The exact
// limits are proven in memory (tests/exchange/reply); a case stays here where a real process
// shows more: floods it must neither hold nor wait out, resets and drips on a real socket,
// and the bytes the console writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robustness/hostile_device.h"

namespace ioswitch::testing {
namespace {

struct Case {
  const char* name;
  std::vector<Step> script;
  std::string out;  // exact standard output
};

void run_catalogue(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ScriptedDevice device(c.script);
    const ProgramRun run = run_against(device);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.signal, 0) << c.name;
  }
}

std::string header_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-Filler-" + std::to_string(i) + ": x\r\n";
  return lines;
}

TEST(HostileReplies, EnormousContentLengths) {
  // Announced sizes reserve nothing: the bytes that came before the close are the body.
  run_catalogue({
      {"largest 64-bit length",
       {send(kOk + "Content-Length: 9223372036854775807\r\n\r\nabc"), close_connection()},
       "abc\r\n"},
      {"hexadecimal largest length",
       {send(kOk + "Content-Length: $7FFFFFFFFFFFFFFF\r\n\r\nabc"), close_connection()},
       "abc\r\n"},
      // Beyond 64 bits the value is no number: no length, the body runs to the close.
      {"2^63 overflows", {send(kOk + "Content-Length: 9223372036854775808\r\n\r\nabc"), close_connection()}, "abc\r\n"},
      {"twenty digits",
       {send(kOk + "Content-Length: 99999999999999999999999\r\n\r\nabcdef"), close_connection()},
       "abcdef\r\n"},
      // A short announced body followed by more bytes: only the announced ones count.
      {"short length, long flood",
       {send(kOk + "Content-Length: 5\r\n\r\nhello" + std::string(1 << 20, 'x'))},
       "hello\r\n"},
  });
}

TEST(HostileReplies, EnormousChunkSizes) {
  run_catalogue({
      {"7fffffffffffffff then close", {send(kChunked + "7fffffffffffffff\r\nabc"), close_connection()}, kClosedReport},
      {"ffffffff on a failing reply",
       {send("HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\nffffffff\r\nabc"), close_connection()},
       protocol_report("HTTP/1.1 404 Not Found")},
  });
}

TEST(HostileReplies, HeaderFloods) {
  // At most 255 header lines per reply; trailer lines count in the same budget, and each
  // interim reply has a budget of its own.
  const std::string trailer_end = "0\r\n";
  run_catalogue({
      {"endless lines, connection open", {send(kOk + header_lines(100000))}, kTooLongReport},
      {"255 with trailer",
       {send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + header_lines(249) + "\r\n2\r\nok\r\n0\r\n" +
             header_lines(5) + "\r\n"),
        close_connection()},
       "ok\r\n"},
      {"256 with trailer",
       {send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + header_lines(249) + "\r\n2\r\nok\r\n0\r\n" +
             header_lines(6) + "\r\n"),
        close_connection()},
       kTooLongReport},
      {"endless trailer", {send(kChunked + "2\r\nok\r\n0\r\n" + header_lines(100000))}, kTooLongReport},
      {"255 lines in each of 20 interim replies",
       {send([] {
          std::string replies;
          for (int i = 0; i < 20; ++i) replies += "HTTP/1.1 100 Continue\r\n" + header_lines(255) + "\r\n";
          return replies;
        }() + kOk +
             "Content-Length: 2\r\n\r\nok"),
        close_connection()},
       "ok\r\n"},
  });
}

TEST(HostileReplies, OverlongLines) {
  const std::string mib(1 << 20, 'a');
  run_catalogue({
      {"1 MiB status line without LF, then close", {send(mib), close_connection()}, kTooLongReport},
      {"1 MiB status line without LF, connection open", {send(mib)}, kTooLongReport},
      {"1 MiB header line without LF", {send(kOk + "X-Long: " + mib)}, kTooLongReport},
      {"1 MiB chunk-size line without LF", {send(kChunked + mib)}, kTooLongReport},
      {"1 MiB trailer line without LF", {send(kChunked + "0\r\n" + mib)}, kTooLongReport},
      {"1 MiB line after the closing boundary",
       {send(kOk + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b--" + mib)},
       kTooLongReport},
  });
}

TEST(HostileReplies, SlowDripOfOneByteAtATime) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain; charset=utf-8"
      "\r\n\r\n3;x\r\nGr\xC3\r\n4\r\n\xBC\xC3\x9F"
      "e\r\n0\r\nT: 1\r\n\r\n";
  std::vector<Step> drip;
  for (const char byte : reply) {
    drip.push_back(send(std::string(1, byte)));
    drip.push_back(pause_ms(2));
  }
  run_catalogue({{"chunked reply byte by byte", drip,
                  "Gr\xC3\xBC\xC3\x9F"
                  "e\r\n"}});
}

TEST(HostileReplies, MultipartWithoutItsClosingBoundary) {
  const std::string head = "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n";
  const std::string parts = "--sep\r\nContent-Type: text/plain\r\n\r\none\r\n--sep\r\n\r\ntwo --sep-";
  run_catalogue({
      {"failing reply, closed before the boundary",
       {send("HTTP/1.1 500 Server Error\r\n" + head + parts + std::string(1 << 20, 'x')), close_connection()},
       protocol_report("HTTP/1.1 500 Server Error")},
      {"reset before the boundary", {send(kOk + head + parts), reset_connection()}, kResetReport},
  });
}

TEST(HostileReplies, NulBytesAndInvalidUtf8InEveryPart) {
  using namespace std::string_literals;
  run_catalogue({
      // Line bytes from 0x80 on become U+FFFD; NUL stays a character of the line.
      {"status line",
       {send("HTTP/1.1 404 N\0t \xC3\x28\r\n\r\n"s), close_connection()},
       "EIdHTTPProtocolException: HTTP/1.1 404 N\0t \xEF\xBF\xBD(\r\n"s},
      {"status line without a space",
       {send("\x16\x03\x01\x00\xFF\r\n\r\n"s), close_connection()},
       "EIdHTTPProtocolException: \x16\x03\x01\x00\xEF\xBF\xBD\r\n"s},
      // A NUL inside a header name hides the line; at the end of a value it is stripped.
      {"header name", {send(kOk + "Content-Length\0: 3\r\n\r\nabcdef"s), close_connection()}, "abcdef\r\n"},
      {"header value end", {send(kOk + "Content-Length: 3\0\r\n\r\nabcdef"s), close_connection()}, "abc\r\n"},
      {"charset name",
       {send(kOk + "Content-Type: text/plain; charset=\xFF\xFE\r\n\r\n\xE9"), close_connection()},
       "\xC3\xA9\r\n"},
      {"body as UTF-8",
       {send(kOk + "Content-Type: text/plain; charset=utf-8\r\n\r\na\0b\xC3\x28\xFF"s), close_connection()},
       "a\0b\xEF\xBF\xBD(\xEF\xBF\xBD\r\n"s},
      {"body byte per character",
       {send(kOk + "Content-Type: application/octet-stream\r\n\r\n\0\xFF"s), close_connection()},
       "\0\xC3\xBF\r\n"s},
      {"chunk-size line", {send(kChunked + "3\0\r\nabc\r\n0\r\n\r\n"s), close_connection()}, "abc\r\n"},
      {"malformed chunk size counts as 0",
       {send(kChunked + "\xFF"
                        "3\r\nabc\r\n\r\n"),
        close_connection()},
       "\r\n"},
      {"line after a chunk", {send(kChunked + "3\r\nabc\0\xFF\r\n0\r\n\r\n"s), close_connection()}, "abc\r\n"},
      {"trailer", {send(kChunked + "3\r\nabc\r\n0\r\nX\0: \xFF\r\n\r\n"s), close_connection()}, "abc\r\n"},
      {"multipart boundary",
       {send(kOk + "Content-Type: multipart/mixed; boundary=\xC3\x28\r\n\r\nab--\xFF(--\0\r\nnot body"s)},
       "ab--\xC3\xBF(--\r\n"},
      {"HTML META charset",
       {send(kOk + "Content-Type: text/html\r\n\r\n<html><head><meta charset=\"\0\xFF\">\xE9"s), close_connection()},
       "<html><head><meta charset=\"\0\xC3\xBF\">\xC3\xA9\r\n"s},
  });
}

TEST(HostileReplies, ResetAtEveryPhase) {
  const std::string failing = "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\npart";
  run_catalogue({
      {"before the status line", {reset_connection()}, kResetReport},
      {"inside the status line", {send("HTTP/1.1 20"), reset_connection()}, kResetReport},
      {"after the status line", {send(kOk), reset_connection()}, kResetReport},
      {"inside the header block", {send(kOk + "Content-Length: 10\r\nX-Half: ab"), reset_connection()}, kResetReport},
      {"in an interim reply",
       {send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Cont"), reset_connection()},
       kResetReport},
      {"in a counted body", {send(kOk + "Content-Length: 10\r\n\r\npart"), reset_connection()}, kResetReport},
      {"in a chunk", {send(kChunked + "a\r\npart"), reset_connection()}, kResetReport},
      {"in a chunk-size line", {send(kChunked + "a\r\n0123456789\r\n"), reset_connection()}, kResetReport},
      {"in the trailer", {send(kChunked + "0\r\nT: 1\r\n"), reset_connection()}, kResetReport},
      {"in a body read to the close", {send(kOk + "\r\npart"), reset_connection()}, kResetReport},
      {"in the body of a failing reply", {send(failing), reset_connection()}, kResetReport},
      {"while a redirect's body is awaited", {send("HTTP/1.1 301 Moved\r\n\r\n"), reset_connection()}, kResetReport},
  });
}

TEST(HostileReplies, FloodOfInterimReplies) {
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "HTTP/1.1 100 Continue\r\nX: " + std::to_string(i) + "\r\n\r\n";
  run_catalogue({
      {"20000 interim replies, then the final one", {send(flood + kOk + "Content-Length: 2\r\n\r\nok")}, "ok\r\n"},
      {"interim replies until the close", {send(flood), close_connection()}, kClosedReport},
  });
}

TEST(HostileReplies, GarbageStatusLines) {
  const std::string tail = "Content-Length: 2\r\n\r\nok";
  run_catalogue({
      {"code beyond 32 bits", {send("HTTP/1.1 99999999999 OK\r\n" + tail)}, protocol_report("HTTP/1.1 99999999999 OK")},
      {"negative code", {send("HTTP/1.1 -100 Continue\r\n" + tail)}, protocol_report("HTTP/1.1 -100 Continue")},
      {"a CR inside the line stays", {send("HTTP/1.1 418 I\rm\r\n" + tail)}, protocol_report("HTTP/1.1 418 I\rm")},
      // The number rule reads signs.
      {"plus sign", {send("HTTP/1.1 +200 OK\r\n" + tail)}, "ok\r\n"},
      {"LF alone", {send("HTTP/1.1 200 OK\nContent-Length: 2\n\nok")}, "ok\r\n"},
  });
}

TEST(HostileReplies, RepliesThatNeedNoBodyDoNotWaitForOne) {
  // The device keeps the connection open after a flood that no body rule asks for.
  run_catalogue({
      {"204 followed by a flood", {send("HTTP/1.1 204 No Content\r\n\r\n" + std::string(1 << 20, 'x'))}, ""},
  });
}

TEST(HostileReplies, FloodOfMetaDeclarations) {
  // Each declaration of a new name would add a header line; past the header line budget they
  // are ignored, so the work stays linear in the body.
  std::string body = "<html><head>";
  for (int i = 0; i < 100000; ++i) body += "<meta http-equiv=X-" + std::to_string(i) + " content=a>";
  run_catalogue({
      {"100000 distinct names on a failing reply",
       {send("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n" + body), close_connection()},
       protocol_report("HTTP/1.1 404 Not Found")},
  });
}

TEST(HostileReplies, InvalidSequencesInStatefulCharsets) {
  // The invalid sequence becomes U+FFFD; the text after it decodes as the converter reads on.
  const std::string replacement = "\xEF\xBF\xBD";
  run_catalogue({
      {"UTF-7 run ending in half a surrogate pair",
       {send(kOk + "Content-Type: text/plain; charset=UTF-7\r\nContent-Length: 17\r\n\r\nA+2D0-hello world"),
        close_connection()},
       "A" + replacement + "hello world\r\n"},
      {"ISO-2022-JP unassigned pair in a double-byte run",
       {send(kOk + "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Length: 14\r\n\r\n\x1b$B0!~~0\"\x1b(Bok"),
        close_connection()},
       "\xE4\xBA\x9C" + replacement + replacement + "\xE5\x94\x96ok\r\n"},
  });
}

TEST(HostileReplies, LongFoldedHeaderValues) {
  // 253 continuation lines of 16,000 bytes, the most the line limits allow: the value is read
  // whole (its charset parameter comes first), in time linear in its length.
  std::string folded;
  for (int k = 0; k < 253; ++k) folded += " " + std::string(15999, static_cast<char>('a' + k % 26)) + "\r\n";
  run_catalogue({
      {"folded Content-Type",
       {send(kOk + "Content-Type: text/plain; charset=utf-8; x=\r\n" + folded +
             "Content-Length: 4\r\n\r\n\xC3\xA4\xC3\xB6"),
        close_connection()},
       "\xC3\xA4\xC3\xB6\r\n"},
      {"folded WWW-Authenticate on a failing reply",
       {send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n" + folded +
             "Content-Length: 0\r\n\r\n"),
        close_connection()},
       protocol_report("HTTP/1.1 401 Unauthorized")},
  });
}

}  // namespace
}  // namespace ioswitch::testing
