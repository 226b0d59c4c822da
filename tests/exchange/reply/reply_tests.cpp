#include "exchange/reply/reply_reader.h"

#include <gtest/gtest.h>

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/http_client.h"
#include "exchange/reply/input_buffer.h"
#include "tests/exchange/message/body_bytes_comparison.h"
#include "tests/support/memory_stream.h"
#include "tests/support/stream_connector.h"

namespace ioswitch {
namespace {

using namespace std::chrono_literals;

using testing::bytes;
using testing::MemoryStream;
using testing::peer_close;
using testing::peer_reset;
using testing::silence;
using testing::StreamConnector;

constexpr char16_t kUrl[] = u"http://192.0.2.10/outputaccess1?PW=&State=ON&";
constexpr char16_t kUrlWithUser[] = u"http://admin@192.0.2.10/outputaccess1?PW=&State=ON&";

const Text kClosed = u"Die Verbindung wurde erfolgreich geschlossen.";
const Text kTooLong = u"Max. Zeilenl\u00E4nge \u00FCberschritten.";
const Text kReset = u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n";

// What the client made of the reply: the returned body as text (none for a successful reply
// other than 200), or the failure's kind name and message.
struct Outcome {
  std::optional<Text> text;
  Text kind;  // empty when get returned
  Text message;
  bool operator==(const Outcome&) const = default;
};

Outcome returned(Text text) { return {std::move(text), {}, {}}; }
Outcome returned_nothing() { return {std::nullopt, {}, {}}; }
Outcome failed(Text kind, Text message) { return {{}, std::move(kind), std::move(message)}; }

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.kind.empty()) return o.text ? out << "returned \"" << to_utf8(*o.text) << '"' : out << "returned nothing";
  return out << to_utf8(o.kind) << ": " << to_utf8(o.message);
}

// What the client made of the reply, and the final reply's status code as it gives it.
struct Exchange {
  Outcome outcome;
  std::int32_t status_code = -1;
};

Outcome protocol_failure(Text status_line) { return failed(u"EIdHTTPProtocolException", std::move(status_line)); }

// Drives HttpClient::get over the script (with a user name in the URL where asked).
Exchange run(MemoryStream& stream, bool has_user_name = false, TimeLimit read_limit = kNoTimeLimit) {
  Exchange r;
  StreamConnector connector(stream);
  HttpClient client(connector, read_limit);
  try {
    const std::optional<EncodedBody> body = client.get(has_user_name ? kUrlWithUser : kUrl);
    r.outcome = body ? returned(decode_text(body->bytes, body->decoding)) : returned_nothing();
    r.status_code = client.status_code();
  } catch (const EIdHTTPProtocolException& e) {
    r.outcome = failed(e.kind_name(), e.message());
    r.status_code = e.status_code;
  } catch (const Exception& e) {
    r.outcome = failed(e.kind_name(), e.message());
  }
  return r;
}

Exchange run(std::vector<testing::Arrival> script, bool has_user_name = false) {
  MemoryStream stream(std::move(script));
  return run(stream, has_user_name);
}

// The reply as the reader leaves it, for what the client does not hand over: the head's lines
// and facts, the bytes kept of the body. A failure of the reading shows in the outcome.
Reply read(std::vector<testing::Arrival> script, bool has_user_name = false, std::size_t piece = 0) {
  MemoryStream stream(std::move(script), piece);
  InputBuffer input(stream);
  Reply reply;
  try {
    read_reply(input, reply, has_user_name);
  } catch (const Exception&) {
  }
  return reply;
}

TEST(ReplyJudging, EveryStatusClass) {
  struct Case {
    std::string head;  // status line and header lines, without the empty line
    Outcome expected;
    bool body_kept;  // read and kept; a body that is read but not kept is still read to its end
  };
  const std::string body = "hello";
  const Case cases[] = {
      {"HTTP/1.1 200 OK", returned(u"hello"), true},
      {"HTTP/1.1 202 Accepted", returned_nothing(), false},
      {"HTTP/1.1 299 X", returned_nothing(), false},
      {"HTTP/1.1 200.5 OK", returned(u"hello"), true},
      {"HTTP/1.1 200.0 OK", returned(u"hello"), true},
      {"HTTP/1.1 204 No Content", returned_nothing(), false},
      {"HTTP/1.1 101 Switching Protocols", returned_nothing(), false},
      {"HTTP/1.1 304 Not Modified", protocol_failure(u"HTTP/1.1 304 Not Modified"), false},
      {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere/", protocol_failure(u"HTTP/1.1 302 Found"), false},
      {"HTTP/1.1 300 Multiple", protocol_failure(u"HTTP/1.1 300 Multiple"), false},
      {"HTTP/1.1 399 X", protocol_failure(u"HTTP/1.1 399 X"), false},
      {"HTTP/1.0   404   Not Found", protocol_failure(u"HTTP/1.0   404   Not Found"), false},
      {"HTTP/1.1 400 Bad", protocol_failure(u"HTTP/1.1 400 Bad"), false},
      {"HTTP/1.1 401 Unauthorized", protocol_failure(u"HTTP/1.1 401 Unauthorized"), false},
      {"HTTP/1.1 407 Proxy", protocol_failure(u"HTTP/1.1 407 Proxy"), false},
      {"HTTP/1.1 500 Error", protocol_failure(u"HTTP/1.1 500 Error"), false},
      {"HTTP/1.1 600 X", protocol_failure(u"HTTP/1.1 600 X"), false},
      {"HTTP/1.1 99 X", protocol_failure(u"HTTP/1.1 99 X"), false},
      {"HTTP/1.1 -5 X", protocol_failure(u"HTTP/1.1 -5 X"), false},
      {"OK", protocol_failure(u"OK"), false},
      {"<html> <body>", protocol_failure(u"<html> <body>"), false},
      {"", protocol_failure(u""), false},
      {"HTTP/1.1 404 \xC3\x9C", protocol_failure(u"HTTP/1.1 404 \uFFFD\uFFFD"), false},
      {"HTTP/1.1 $C8 hex", returned(u"hello"), true},
  };
  for (const Case& c : cases) {
    const std::vector<testing::Arrival> script{bytes(c.head + "\r\nContent-Length: 5\r\n\r\n" + body + "MORE"),
                                               silence()};
    EXPECT_EQ(run(script).outcome, c.expected) << c.head;
    EXPECT_EQ(read(script).body, c.body_kept ? body : "") << c.head;
  }
}

TEST(ReplyJudging, StatusCodeOfTheFinalReply) {
  EXPECT_EQ(run({bytes("HTTP/1.1 200.9 OK\r\nContent-Length: 0\r\n\r\n")}).status_code, 200);
  EXPECT_EQ(run({bytes("HTTP/1.1 404.5 Not Found\r\nContent-Length: 0\r\n\r\n")}).status_code, 404);
  EXPECT_EQ(run({bytes("OK\r\n\r\n"), peer_close()}).status_code, -1);
}

TEST(ReplyJudging, FailingBodyIsReadBeforeTheFailure) {
  // The failure's body is read to its end first, and not kept (it is never printed).
  const std::vector<testing::Arrival> script{bytes("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n"),
                                             bytes("<p>gone</p>"), peer_close()};
  MemoryStream stream(script);
  const Exchange r = run(stream);
  EXPECT_EQ(r.outcome, protocol_failure(u"HTTP/1.1 404 Not Found"));
  EXPECT_EQ(r.status_code, 404);
  EXPECT_EQ(stream.unreceived(), "");
  EXPECT_EQ(read(script).body, "");
}

TEST(ReplyHead, PeerCloseBeforeTheHeadIsComplete) {
  EXPECT_EQ(run({peer_close()}).outcome, failed(u"EIdConnClosedGracefully", kClosed));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK"), peer_close()}).outcome, failed(u"EIdConnClosedGracefully", kClosed));
  // The line after the status line must arrive whole.
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\n"), peer_close()}).outcome, failed(u"EIdConnClosedGracefully", kClosed));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nServer: x"), peer_close()}).outcome,
            failed(u"EIdConnClosedGracefully", kClosed));
}

TEST(ReplyHead, PeerCloseLaterEndsTheBlockAndLeavesTheUnfinishedLineAsBody) {
  const std::vector<testing::Arrival> script{bytes("HTTP/1.1 200 OK\r\nServer: x\r\nContent-Le"), peer_close()};
  EXPECT_EQ(run(script).outcome, returned(u"Content-Le"));
  EXPECT_EQ(read(script).header_lines, HeaderLines{u"Server: x"});
}

TEST(ReplyHead, SocketErrorInTheHeadIsRaisedAndCloses) {
  MemoryStream stream({bytes("HTTP/1.1 200 OK\r\nServer: x\r\n"), peer_reset()});
  EXPECT_EQ(run(stream).outcome, failed(u"EIdSocketError", kReset));
}

TEST(ReplyHead, LineEndsAndCharacters) {
  const Reply reply = read({bytes("HTTP/1.1 200 OK\r\nX-A: a\rb\r\r\nX-B: \x80\xFF\nX-C: \x01\r\n\r\n"), peer_close()});
  EXPECT_EQ(reply.header_lines, (HeaderLines{u"X-A: a\rb\r", u"X-B: \uFFFD\uFFFD", u"X-C: \x01"}));
}

TEST(ReplyHead, LineLengthLimit) {
  // At most 16384 bytes before the LF, a dropped CR counted.
  const std::string name = "X-Long: ";
  auto header_of = [&](std::size_t bytes_before_lf, bool cr) {
    std::string line = name + std::string(bytes_before_lf - name.size() - (cr ? 1 : 0), 'a');
    return line + (cr ? "\r\n" : "\n");
  };
  for (const bool cr : {false, true}) {
    const std::vector<testing::Arrival> ok{bytes("HTTP/1.1 200 OK\r\n" + header_of(16384, cr) + "\r\nbody"),
                                           peer_close()};
    EXPECT_EQ(run(ok).outcome, returned(u"body")) << cr;
    EXPECT_EQ(read(ok).header_lines.at(0).text().size(), 16384u - (cr ? 1 : 0));
    EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\n" + header_of(16385, cr) + "\r\nbody"), peer_close()}).outcome,
              failed(u"EIdReadLnMaxLineLengthExceeded", kTooLong))
        << cr;
  }
  // The status line and lines of a chunked body follow the same rule.
  EXPECT_EQ(run({bytes(std::string(16385, 'H') + "\r\n"), peer_close()}).outcome,
            failed(u"EIdReadLnMaxLineLengthExceeded", kTooLong));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(16385, '0') + "\r\n"),
                 peer_close()})
                .outcome,
            failed(u"EIdReadLnMaxLineLengthExceeded", kTooLong));
}

TEST(ReplyHead, OverlongLineFailsWithoutWaitingForItsEnd) {
  // The device keeps the connection open after 16385 bytes: a receive would wait for ever.
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1000}}) {
    MemoryStream stream({bytes("HTTP/1.1 200 OK\r\nX: " + std::string(16385, 'a')), silence()}, piece);
    EXPECT_EQ(run(stream).outcome, failed(u"EIdReadLnMaxLineLengthExceeded", kTooLong));
  }
}

TEST(ReplyHead, FoldedValues) {
  const std::vector<testing::Arrival> script{bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain;\r\n\tcharset=utf-8\r\n"
                                                   "Connection:\r\n close\r\n\r\n\xC3\xA9"),
                                             peer_close()};
  const Reply reply = read(script);
  EXPECT_EQ(reply.head.charset, u"utf-8");
  EXPECT_EQ(header_value(reply.header_lines, u"Connection"), u"close");
  EXPECT_EQ(run(script).outcome, returned(u"\u00E9"));
}

TEST(ReplyHead, HeaderFieldsOfTheReply) {
  const std::vector<testing::Arrival> script{
      bytes("HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 9\r\nLocation:  /x \r\n"
            "Content-Encoding: gzip\r\nWWW-Authenticate: Basic\r\nwww-authenticate: Digest a=b\r\n"
            "Proxy-Authenticate: NTLM\r\nno colon\r\n\r\nabcdef"),
      silence()};
  const Reply reply = read(script);
  EXPECT_EQ(reply.head.content_length, 3);
  EXPECT_EQ(reply.head.www_challenges, (std::vector<Text>{u"Basic", u"Digest a=b"}));
  EXPECT_EQ(reply.head.proxy_challenges, std::vector<Text>{u"NTLM"});
  EXPECT_EQ(reply.header_lines.back(), u"no colon");
  EXPECT_EQ(run(script).outcome, returned(u"abc"));
}

TEST(ReplyHead, InterimRepliesAreSkipped) {
  const std::vector<testing::Arrival> script{
      bytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-Interim: 1\r\n\r\n"
            "HTTP/1.1 199 X\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
      silence()};
  EXPECT_EQ(run(script).outcome, returned(u"ok"));
  const Reply reply = read(script);
  EXPECT_EQ(reply.status_line, u"HTTP/1.1 200 OK");
  EXPECT_EQ(reply.header_lines, HeaderLines{u"Content-Length: 2"});

  std::string many;
  for (int i = 0; i < 1000; ++i) many += "HTTP/1.1 100 Continue\r\nX: 1\r\n\r\n";
  EXPECT_EQ(run({bytes(many + "HTTP/1.1 200 OK\r\n\r\nend"), peer_close()}).outcome, returned(u"end"));
  // A close after an interim reply leaves no final status line.
  EXPECT_EQ(run({bytes("HTTP/1.1 100 Continue\r\n\r\n"), peer_close()}).outcome,
            failed(u"EIdConnClosedGracefully", kClosed));
}

TEST(ReplyHead, EndlessHeadIsBounded) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 255; ++i) head += "X: 1\r\n";
  EXPECT_EQ(run({bytes(head + "\r\nok"), peer_close()}).outcome, returned(u"ok"));
  EXPECT_EQ(run({bytes(head + "X: 1\r\n"), silence()}).outcome, failed(u"EIdReadLnMaxLineLengthExceeded", kTooLong));
}

TEST(ReplyBody, Counted) {
  // Exactly the announced bytes; what follows stays unread.
  MemoryStream exact({bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"), silence()});
  EXPECT_EQ(run(exact).outcome, returned(u"hello"));
  // A short body at the close is the body.
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"), peer_close()}).outcome, returned(u"abcd"));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), silence()}).outcome, returned(u""));
  // Malformed or negative lengths mean none: the body runs to the close.
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nabcdefg"), peer_close()}).outcome,
            returned(u"abcdefg"));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabcdefg"), peer_close()}).outcome,
            returned(u"abcdefg"));
  // A reset is a socket error even inside a counted body.
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"), peer_reset()}).outcome,
            failed(u"EIdSocketError", kReset));
}

TEST(ReplyBody, HugeAnnouncedSizesReserveNothing) {
  const std::vector<testing::Arrival> script{bytes("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nabc"),
                                             peer_close()};
  EXPECT_EQ(run(script).outcome, returned(u"abc"));
  EXPECT_LT(read(script).body.capacity(), 1u << 20);
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc"), peer_close()}).outcome,
            returned(u"abc"));
  // Chunk sizes of 2^31 and more are read as they arrive; the close inside them is the peer-closed failure.
  for (const char* size : {"80000000", "FFFFFFFF", "7FFFFFFFFFFFFFFF"}) {
    const std::vector<testing::Arrival> chunked{
        bytes(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + size + "\r\nabc"), peer_close()};
    EXPECT_EQ(run(chunked).outcome, failed(u"EIdConnClosedGracefully", kClosed)) << size;
    EXPECT_EQ(read(chunked).body, "abc");
  }
  // Beyond 63 bits a size is malformed and counts as 0.
  EXPECT_EQ(
      run({bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n\r\n"), silence()}).outcome,
      returned(u""));
}

TEST(ReplyBody, Chunked) {
  const std::vector<testing::Arrival> script{
      bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 2\r\n\r\n"
            "5;name=value\r\nhello\r\n 3 \r\nabcJUNK\r\n0\r\nX-Trailer: t\r\n\r\nAFTER"),
      silence()};
  EXPECT_EQ(run(script).outcome, returned(u"helloabc"));
  EXPECT_EQ(read(script).header_lines.back(), u"X-Trailer: t");
  // A malformed size counts as 0 and ends the chunks.
  EXPECT_EQ(
      run({bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n\r\n"), silence()}).outcome,
      returned(u"ab"));
}

TEST(ReplyBody, CloseInsideAChunkedBody) {
  for (const char* rest : {"", "5\r\nhel", "5\r\nhello", "5\r\nhello\r\n", "0\r\n", "0\r\nX-T: 1\r\n"}) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    EXPECT_EQ(run({bytes(head + rest), peer_close()}).outcome, failed(u"EIdConnClosedGracefully", kClosed)) << rest;
    // In the body of a failing reply the close is absorbed.
    EXPECT_EQ(run({bytes("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(rest)), peer_close()})
                  .outcome,
              protocol_failure(u"HTTP/1.1 500 Oops"))
        << rest;
  }
}

TEST(ReplyBody, SeveralMebibytesChunkedReadWhole) {
  std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    const std::string chunk(65536 + i, static_cast<char>('a' + i % 26));
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    wire += size + chunk + "\r\n";
    expected += chunk;
  }
  wire += "0\r\n\r\n";
  MemoryStream stream({bytes(wire), silence()}, 7919);
  const Exchange r = run(stream);
  EXPECT_EQ(r.outcome.text.value_or(u"").size(), expected.size());
  // Straight into the body's block, in steps larger than the input buffer's, yet bounded:
  // a chunk's last bytes may bring the lines after it along.
  EXPECT_GT(stream.largest_request, InputBuffer::kReceiveSize);
  EXPECT_LE(stream.largest_request, InputBuffer::kBodyReceiveSize + InputBuffer::kLineReceiveSize);
  const Reply reply = read({bytes(wire), silence()}, false, 7919);
  ASSERT_EQ(reply.body.size(), expected.size());
  EXPECT_TRUE(reply.body == expected);
}

TEST(ReplyBody, ChunksAndTheirLinesReadWholeHoweverTheyArrive) {
  // The lines after a chunk come with its last bytes where the receive allows: chunks just
  // under, at and over the line receive and the body receive, an extension, trailers, and
  // bytes after the reply, with receives of every size around those edges.
  std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
  std::string expected;
  const std::size_t sizes[] = {1, 255, 256, 257, 3, 65535, 65536, 65537, 2, 70000, 5};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    std::string chunk(sizes[i], '\0');
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    char size[32];
    std::snprintf(size, sizeof size, i == 4 ? "%zx;name=value\r\n" : "%zx\r\n", chunk.size());
    wire += size + chunk + "\r\n";
    expected += chunk;
  }
  wire += "0\r\nX-One: 1\r\nX-Trailer: t\r\n\r\nNEXT";
  for (const std::size_t piece : {0, 1, 9, 255, 256, 257, 4096, 65535, 65536, 65537, 65800}) {
    const Reply reply = read({bytes(wire), silence()}, false, piece);
    ASSERT_EQ(reply.body.size(), expected.size()) << piece;
    EXPECT_TRUE(reply.body == expected) << piece;
    ASSERT_FALSE(reply.header_lines.empty()) << piece;
    EXPECT_EQ(reply.header_lines.back(), u"X-Trailer: t") << piece;
  }
}

TEST(ReplyBody, Multipart) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=\"b;1\"\r\n\r\n";
  const std::string parts = "--b;1\r\nContent-Type: text/plain\r\n\r\npart\r\n--b;1--";
  // Up to and including the closing mark; one more line is dropped, the rest stays unread.
  EXPECT_EQ(run({bytes(head + parts + " tail\r\nNEXT"), silence()}).outcome, returned(from_ascii(parts)));
  // Piecewise arrival finds a mark split across receives.
  MemoryStream split({bytes(head + parts + "\r\n"), silence()}, 3);
  EXPECT_EQ(run(split).outcome, returned(from_ascii(parts)));
  // A close before the mark: everything received is the body; also a close after it.
  EXPECT_EQ(run({bytes(head + "--b;1\r\nunfinished --b;1-"), peer_close()}).outcome,
            returned(u"--b;1\r\nunfinished --b;1-"));
  EXPECT_EQ(run({bytes(head + parts), peer_close()}).outcome, returned(from_ascii(parts)));
}

TEST(ReplyBody, UpToTheClose) {
  MemoryStream stream({bytes("HTTP/1.1 200 OK\r\n\r\nfirst "), bytes("second"), peer_close()});
  EXPECT_EQ(run(stream).outcome, returned(u"first second"));
  EXPECT_EQ(run({bytes("HTTP/1.1 200 OK\r\n\r\nfirst "), peer_reset()}).outcome, failed(u"EIdSocketError", kReset));
  // A socket error replaces the failure of a failing reply.
  EXPECT_EQ(run({bytes("HTTP/1.1 404 Not Found\r\n\r\npartial"), peer_reset()}).outcome,
            failed(u"EIdSocketError", kReset));
}

TEST(ReplyRedirect, WaitsAtMostFiveSecondsForTheFirstBodyBytes) {
  // Nothing arrives within the wait: the failure comes without the body.
  MemoryStream quiet({bytes("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"), silence()});
  const Exchange r = run(quiet);
  EXPECT_EQ(r.outcome, protocol_failure(u"HTTP/1.1 301 Moved"));
  EXPECT_EQ(quiet.waits, std::vector<TimeLimit>{5000ms});
  // Bytes that arrive are read by the usual rules, to the close.
  MemoryStream later({bytes("HTTP/1.1 302 Found\r\n\r\n"), bytes("moved"), peer_close()});
  EXPECT_EQ(run(later).outcome, protocol_failure(u"HTTP/1.1 302 Found"));
  EXPECT_EQ(later.unreceived(), "");
  EXPECT_EQ(later.waits, std::vector<TimeLimit>{5000ms});
  // Bytes already received need no wait.
  MemoryStream ready({bytes("HTTP/1.1 302 Found\r\nContent-Length: 3\r\n\r\nabc"), silence()});
  EXPECT_EQ(run(ready).outcome, protocol_failure(u"HTTP/1.1 302 Found"));
  EXPECT_EQ(ready.unreceived(), "");
  EXPECT_TRUE(ready.waits.empty());
  // An announced empty body has nothing to wait for.
  MemoryStream empty({bytes("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"), silence()});
  EXPECT_EQ(run(empty).outcome, protocol_failure(u"HTTP/1.1 302 Found"));
  EXPECT_TRUE(empty.waits.empty());
  // A chunked body comes before the length: it is waited for and read, and a reset there
  // replaces the failure.
  MemoryStream chunked({bytes("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n"),
                        bytes("5\r\nab"), peer_reset()});
  EXPECT_EQ(run(chunked).outcome, failed(u"EIdSocketError", kReset));
  EXPECT_EQ(chunked.waits, std::vector<TimeLimit>{5000ms});
}

TEST(ReplyReadLimit, EveryWaitForDataIsBoundedWherever) {
  const Outcome timed_out = failed(u"EIdReadTimeout", u"Zeit\u00FCberschreitung beim Lesen.");
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::vector<testing::Arrival> script;
    std::size_t waits;  // each with the limit
  };
  const Case cases[] = {
      {{silence()}, 1},
      {{bytes("HTTP/1.1 200 OK\r\nServer: x"), silence()}, 2},
      {{bytes("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"), silence()}, 2},
      {{bytes(chunked + "5\r\nab"), silence()}, 2},
      {{bytes(chunked + "5\r\nabcde"), silence()}, 2},
      {{bytes(chunked + "5\r\nabcde\r\n"), silence()}, 2},
      {{bytes(chunked + "0\r\nTrailer: x\r\n"), silence()}, 2},
      {{bytes("HTTP/1.1 200 OK\r\n\r\nup to the close"), silence()}, 2},
      {{bytes("HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"), silence()}, 2},
      // The limit running out while a failing reply's body is read replaces that failure.
      {{bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n<p>"), silence()}, 2},
      {{bytes("HTTP/1.1 500 Internal Server Error\r\n\r\npartial"), silence()}, 2},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.script);
    EXPECT_EQ(run(stream, false, 700ms).outcome, timed_out) << stream.unreceived();
    EXPECT_EQ(stream.waits, std::vector<TimeLimit>(c.waits, 700ms));
  }
}

TEST(ReplyReadLimit, DataInTimeAndTheRedirectWaitAreNotCut) {
  // Each wait is bounded on its own: a reply that arrives in pieces is read whole.
  MemoryStream pieces({bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), bytes("ab"), bytes("cde")});
  EXPECT_EQ(run(pieces, false, 700ms).outcome, returned(u"abcde"));
  EXPECT_EQ(pieces.waits, std::vector<TimeLimit>(3, 700ms));
  // The wait before a redirect's body keeps its own 5,000 ms, shorter or longer than the limit.
  for (const std::chrono::milliseconds limit : {700ms, 9000ms}) {
    MemoryStream quiet({bytes("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"), silence()});
    EXPECT_EQ(run(quiet, false, limit).outcome, protocol_failure(u"HTTP/1.1 301 Moved"));
    EXPECT_EQ(quiet.waits, (std::vector<TimeLimit>{limit, 5000ms}));
    MemoryStream later({bytes("HTTP/1.1 302 Found\r\n\r\n"), bytes("moved"), peer_close()});
    EXPECT_EQ(run(later, false, limit).outcome, protocol_failure(u"HTTP/1.1 302 Found"));
    EXPECT_EQ(later.unreceived(), "");
    EXPECT_EQ(later.waits, (std::vector<TimeLimit>{limit, 5000ms, limit, limit}));
  }
  // Without a limit nothing waits before a receive: the reads are those of a run without limits.
  MemoryStream unlimited({bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), bytes("ab"), bytes("cde")});
  EXPECT_EQ(run(unlimited, false, kNoTimeLimit).outcome, returned(u"abcde"));
  EXPECT_TRUE(unlimited.waits.empty());
}

TEST(ReplyAuthentication, AnswerableChallenges) {
  struct Case {
    std::string code;
    std::string challenges;
    bool has_user_name;
    bool returns;
  };
  // clang-format off
  const Case cases[] = {
      {.code = "401", .challenges = "", .has_user_name = true, .returns = false},
      {.code = "401", .challenges = "WWW-Authenticate: Basic realm=\"io\"\r\n", .has_user_name = false, .returns = false},
      {.code = "401", .challenges = "WWW-Authenticate: Basic realm=\"io\"\r\n", .has_user_name = true, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: basic\r\n", .has_user_name = true, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: Digest realm=\"io\", algorithm=MD5-sess\r\n", .has_user_name = true, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: Digest realm=\"io\"\r\n", .has_user_name = false, .returns = false},
      {.code = "401", .challenges = "WWW-Authenticate: NTLM\r\n", .has_user_name = false, .returns = false},
      {.code = "401", .challenges = "WWW-Authenticate: NTLM\r\n", .has_user_name = true, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: Bearer x\r\nWWW-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = true},
      {.code = "401", .challenges = "WWW-Authenticate: Basic\r\nWWW-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = false},
      {.code = "401", .challenges = "WWW-Authenticate: Bearer x\r\n", .has_user_name = true, .returns = false},
      {.code = "401", .challenges = "Proxy-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = false},
      {.code = "407", .challenges = "Proxy-Authenticate: Basic\r\n", .has_user_name = true, .returns = false},
      {.code = "407", .challenges = "Proxy-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = true},
      {.code = "407", .challenges = "WWW-Authenticate: Negotiate\r\n", .has_user_name = false, .returns = false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string status = "HTTP/1.1 " + c.code + " Auth";
    const std::vector<testing::Arrival> script{bytes(status + "\r\n" + c.challenges + "Content-Length: 4\r\n\r\ndeny"),
                                               silence()};
    // An answerable challenge is no failure, but its body is not the switch's answer. Either
    // way the body is read and not kept.
    MemoryStream stream(script);
    EXPECT_EQ(run(stream, c.has_user_name).outcome,
              c.returns ? returned_nothing() : protocol_failure(from_ascii(status)))
        << c.code << ' ' << c.challenges << c.has_user_name;
    EXPECT_EQ(stream.unreceived(), "");
    EXPECT_EQ(read(script, c.has_user_name).body, "");
  }
}

TEST(ReplyAuthentication, DigestAlgorithmIsCheckedBeforeAnyBody) {
  const Text invalid =
      u"Nicht unterst\u00FCtzter Hash-Algorithmus. Die Implementierung unterst\u00FCtzt nur MD5-Codierung.";
  for (const bool user : {false, true}) {
    // A receive for the body would fail the test: nothing more arrives.
    MemoryStream stream({bytes("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"a, b\", "
                               "algorithm=\"SHA-256\", qop=auth\r\nContent-Length: 4\r\n\r\n"),
                         silence()});
    EXPECT_EQ(run(stream, user).outcome, failed(u"EIdInvalidAlgorithm", invalid));
  }
  EXPECT_EQ(run({bytes("HTTP/1.1 407 P\r\nProxy-Authenticate: DIGEST algorithm=SHA-256\r\n\r\n"), silence()}).outcome,
            failed(u"EIdInvalidAlgorithm", invalid));
  // Only the chosen challenge is examined.
  EXPECT_EQ(run({bytes("HTTP/1.1 401 U\r\nWWW-Authenticate: Basic\r\nWWW-Authenticate: Digest algorithm=SHA-256\r\n"
                       "Content-Length: 0\r\n\r\n")},
                true)
                .outcome,
            returned_nothing());
}

}  // namespace
}  // namespace ioswitch
