/*
 * Checks the exact bytes that parse_url followed by compose_request produce for a URL, then sends
 * one request over a loopback socket to see that it arrives unchanged. Expected texts are whole
 * requests, put together from a request line and a Host line that vary and one shared constant.
 * The cases cover the port in the Host value, characters outside ASCII, blanks, a very long host
 * and control characters.
 */
#include "exchange/request/request.h"

#include <gtest/gtest.h>

#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {
namespace {

using namespace std::string_literals;

// Follows the CR LF of the Host line and ends with the empty line that closes the head, so nothing
// may come after it in an expected request.
constexpr char kFixedHeaders[] =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
    "\r\n";

std::string request_for(TextView url) { return compose_request(parse_url(url)); }

TEST(Request, IsTheRequestLineAndThreeHeadersByteForByte) {
  EXPECT_EQ(request_for(u"http://192.168.1.10:81/outputaccess3?PW=&State=ON&"),
            std::string("GET /outputaccess3?PW=&State=ON& HTTP/1.1\r\n"
                        "Host: 192.168.1.10:81\r\n") +
                kFixedHeaders);
  // Port 80 is left out of the Host value, while 81 above is written.
  EXPECT_EQ(request_for(u"http://192.168.1.10:80/outputaccess3?PW=&State=ON&"),
            std::string("GET /outputaccess3?PW=&State=ON& HTTP/1.1\r\n"
                        "Host: 192.168.1.10\r\n") +
                kFixedHeaders);
}

// In the target, the first "?" after /o stands for U+00FC and the second opens the query; after
// PW= come one for U+00DF and two for the surrogate pair.
TEST(Request, SendsEveryCharacterOutsideAsciiAsQuestionMark) {
  // U+1F600 is two UTF-16 units and so two "?".
  EXPECT_EQ(request_for(u"http://h\u00E4:81/o\u00FC?PW=\u00DF\U0001F600&State=ON&"),
            std::string("GET /o??PW=??\?&State=ON& HTTP/1.1\r\n"
                        "Host: h?:81\r\n") +
                kFixedHeaders);
}

TEST(Request, TrimsHeaderLinesAtTheEndButNotTheRequestLine) {
  // The blank after 81 goes, but the one that ends the target stays and stands next to the
  // separator, hence two blanks before HTTP/1.1.
  EXPECT_EQ(request_for(u"http://h:81 /o ?PW= "), std::string("GET /o ?PW=  HTTP/1.1\r\n"
                                                              "Host: h:81\r\n") +
                                                      kFixedHeaders);
}

TEST(Request, NeverFoldsALongHostValue) {
  const Text host(5000, u'a');
  const std::string request = request_for(u"http://" + host + u"/o?PW=");
  // The searched text runs from the CR LF before Host to the Accept line, so a break at any point
  // in the 5000 characters would make the search fail.
  EXPECT_NE(request.find("\r\nHost: " + std::string(5000, 'a') + "\r\nAccept: "), std::string::npos);
}

// A CR LF (or any control character) typed into an argument must not start a header of its own.
TEST(Request, ControlCharactersCannotSplitTheRequest) {
  // The s suffix keeps the literal's length, so the text goes on past U+0000 instead of ending
  // there.
  EXPECT_EQ(request_for(u"http://h/outputaccess1\r\n?PW=x\r\nX-Injected: 1\u0000\u007F&State=ON&"s),
            std::string("GET /outputaccess1%0D%0A?PW=x%0D%0AX-Injected: 1%00%7F&State=ON& HTTP/1.1\r\n"
                        "Host: h\r\n") +
                kFixedHeaders);
  // In the host they are left out; the port text still follows.
  EXPECT_EQ(request_for(u"http://h\r\nX-Injected: 1:81/o?PW="), std::string("GET /o?PW= HTTP/1.1\r\n"
                                                                            "Host: hX-Injected: 1:81\r\n") +
                                                                    kFixedHeaders);
}

TEST(Request, ReachesTheDeviceExactlyAsComposed) {
  testing::ScriptedDevice device({testing::close_connection()});
  // The port is known only once the device exists, so it is put into both the URL and the expected
  // Host line.
  const Text port = decimal(device.port());
  const Url url = parse_url(u"http://127.0.0.1:" + port + u"/outputaccess3?PW=\r\nX: y&State=ON&");

  SystemResolver resolver;
  SocketConnector connector(resolver);
  connector.start();
  auto stream = connector.open({url.host, url.port, url.ipv6});
  stream->send_all(compose_request(url));
  stream.reset();

  EXPECT_EQ(device.received(),
            "GET /outputaccess3?PW=%0D%0AX: y&State=ON& HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                to_utf8(port) + "\r\n" + kFixedHeaders);
}

}  // namespace
}  // namespace ioswitch
