// The client's own rules: which body it returns, how much it keeps, when it closes.
#include "exchange/http_client.h"

#include <gtest/gtest.h>

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "tests/support/memory_stream.h"

namespace ioswitch {
namespace {

using testing::bytes;
using testing::MemoryStream;
using testing::peer_close;
using testing::peer_reset;
using testing::silence;

// Hands out the test's stream, so that the test can look at it after the exchange.
class StreamConnector : public Connector {
 public:
  explicit StreamConnector(MemoryStream& stream) : stream_(stream) {}
  std::unique_ptr<Stream> open(const Endpoint&) override { return std::make_unique<Borrowed>(stream_); }

 private:
  class Borrowed : public Stream {
   public:
    explicit Borrowed(MemoryStream& stream) : stream_(stream) {}
    void send_all(std::string_view bytes) override { stream_.send_all(bytes); }
    std::size_t receive(std::span<char> buffer) override { return stream_.receive(buffer); }
    bool wait_readable(int timeout_ms) override { return stream_.wait_readable(timeout_ms); }
    bool still_open() override { return stream_.still_open(); }
    void close() override { stream_.close(); }

   private:
    MemoryStream& stream_;
  };
  MemoryStream& stream_;
};

constexpr char16_t kUrl[] = u"http://127.0.0.1:80/outputaccess1?PW=&State=ON&";

TEST(HttpClient, ClosesTheConnectionInOnePlaceForEveryEnd) {
  struct Case {
    const char* name;
    std::vector<testing::Arrival> script;
    bool closed;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"counted body, the connection stays", {bytes(ok + "Content-Length: 2\r\n\r\nokEXTRA"), silence()}, false},
      {"the reply asks to close", {bytes(ok + "Connection:  Close \r\nContent-Length: 2\r\n\r\nok"), silence()}, true},
      {"the device closed after the body", {bytes(ok + "\r\nbody"), peer_close()}, true},
      {"the device closed inside the head", {bytes(ok + "Server: x\r\nContent-Le"), peer_close()}, true},
      {"a failing status", {bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"), silence()}, false},
      {"a socket error in the head", {bytes(ok + "Server: x\r\n"), peer_reset()}, true},
      {"a socket error in the body", {bytes(ok + "Content-Length: 9\r\n\r\nabc"), peer_reset()}, true},
      {"an over-long line", {bytes(ok + "X: " + std::string(16385, 'a')), silence()}, true},
      {"a close inside a chunked body", {bytes(ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab"), peer_close()}, true},
      {"an unsupported Digest algorithm",
       {bytes("HTTP/1.1 401 U\r\nWWW-Authenticate: Digest algorithm=SHA-256\r\n\r\n"), silence()},
       true},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.script);
    StreamConnector connector(stream);
    HttpClient client(connector);
    try {
      client.get(kUrl);
    } catch (const Exception&) {
    }
    EXPECT_EQ(stream.closed, c.closed) << c.name;
  }
}

// The text that get returns, "(none)" when it returns no body, or the failure's kind name.
std::string outcome(const std::string& reply, std::size_t* kept = nullptr) {
  MemoryStream stream({bytes(reply), peer_close()});
  StreamConnector connector(stream);
  HttpClient client(connector);
  try {
    const std::optional<EncodedBody> body = client.get(kUrl);
    if (!body) return "(none)";
    return to_utf8(decode_text(body->bytes, body->decoding));
  } catch (const EIdHTTPProtocolException& failure) {
    if (kept) *kept = failure.body.size();
    return to_utf8(failure.kind_name());
  }
}

TEST(HttpClient, ReturnsOnlyTheBodyOfA200) {
  EXPECT_EQ(outcome("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(outcome("HTTP/1.1 200 OK\r\n\r\n"), "");
  for (const char* status : {"202 Accepted", "206 Partial", "299 X", "204 No Content", "101 Switching"})
    EXPECT_EQ(outcome(std::string("HTTP/1.1 ") + status + "\r\n\r\n" + std::string(100000, 'x')), "(none)") << status;
  EXPECT_EQ(outcome("HTTP/1.1 401 U\r\nWWW-Authenticate: Negotiate\r\n\r\ndeny"), "(none)");
}

TEST(HttpClient, KeepsOnlyTheStartOfAFailingBody) {
  std::size_t kept = 0;
  EXPECT_EQ(outcome("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\n" + std::string(200000, 'x'), &kept),
            "EIdHTTPProtocolException");
  EXPECT_EQ(kept, 64u * 1024u);
}

TEST(HttpClient, ChoosesTheDecodingAndLeavesTheBytesAsTheyCame) {
  MemoryStream stream({bytes("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n"
                             "<html><head><meta charset=utf-8>\xC3\xA9"),
                       peer_close()});
  StreamConnector connector(stream);
  HttpClient client(connector);
  const std::optional<EncodedBody> body = client.get(kUrl);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->bytes, "<html><head><meta charset=utf-8>\xC3\xA9");
  EXPECT_EQ(body->decoding, TextDecoding{TextDecoding::Form::Utf8});
  EXPECT_EQ(client.status_code(), 200);
}

}  // namespace
}  // namespace ioswitch
