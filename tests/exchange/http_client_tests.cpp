// The client's own rules: which body it returns, how much it keeps, when the connection ends.
#include "exchange/http_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/exchange/message/body_bytes_comparison.h"
#include "tests/support/memory_stream.h"
#include "tests/support/scripted_device.h"
#include "tests/support/stream_connector.h"

namespace ioswitch {
namespace {

using testing::bytes;
using testing::MemoryStream;
using testing::peer_close;
using testing::StreamConnector;

constexpr char16_t kUrl[] = u"http://127.0.0.1:80/outputaccess1?PW=&State=ON&";

// One request per client: the connection ends when get returns or raises, whether the reply
// asked to keep it or to close it, so the device sees the close while the client still
// exists. The devices keep their side open; a client that kept the connection would leave
// them waiting out their session limit, and the case would fail.
TEST(HttpClient, TheDeviceSeesTheConnectionClosedWhenGetEnds) {
  struct Case {
    const char* name;
    std::string reply;
    TimeLimit read_limit = kNoTimeLimit;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"a counted body, the reply keeps the connection", ok + "Content-Length: 2\r\n\r\nokEXTRA"},
      {"the reply asks to close", ok + "Connection: close\r\nContent-Length: 2\r\n\r\nok"},
      {"a successful reply without body", "HTTP/1.1 204 No Content\r\n\r\n"},
      {"a failing status", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"},
      {"an over-long line", ok + "X: " + std::string(16385, 'a')},
      {"an unsupported Digest algorithm", "HTTP/1.1 401 U\r\nWWW-Authenticate: Digest algorithm=SHA-256\r\n\r\n"},
      {"the read limit runs out", ok + "Content-Length: 9\r\n\r\nabc", std::chrono::milliseconds(200)},
  };
  SystemResolver resolver;
  SocketConnector connector(resolver);
  for (const Case& c : cases) {
    testing::ScriptedDevice device({testing::send(c.reply)}, false, std::chrono::seconds(5));
    HttpClient client(connector, c.read_limit);
    try {
      client.get(u"http://127.0.0.1:" + decimal(device.port()) + u"/outputaccess1?PW=&State=ON&");
    } catch (const Exception&) {
    }
    EXPECT_TRUE(device.client_closed()) << c.name;
  }
}

// The text that get returns, "(none)" when it returns no body, or the failure's kind name.
std::string outcome(const std::string& reply) {
  MemoryStream stream({bytes(reply), peer_close()});
  StreamConnector connector(stream);
  HttpClient client(connector);
  try {
    const std::optional<EncodedBody> body = client.get(kUrl);
    if (!body) return "(none)";
    return to_utf8(decode_text(body->bytes, body->decoding));
  } catch (const EIdHTTPProtocolException& failure) {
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

TEST(HttpClient, AFailingReplyFailsAfterItsWholeBody) {
  EXPECT_EQ(outcome("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\n" + std::string(200000, 'x')),
            "EIdHTTPProtocolException");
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
