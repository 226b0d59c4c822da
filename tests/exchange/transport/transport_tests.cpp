/*
 * Checks the POSIX connector and stream over real loopback sockets, with scripted devices as the
 * peer, so that refusals, closes and resets come from the system itself. Before any connection is
 * made, table tests pin down the error numbers, the German messages and the bytes of a socket
 * address, on which the later expectations rest. The connect tests pass in resolvers of their own,
 * whose recorded questions show which hosts are looked up and in what form. The stream tests start
 * from an open connection with its request head sent and follow it to a close, a reset or silence.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/failures.h"
#include "exchange/http_client.h"
#include "exchange/transport/posix/socket_error_numbers.h"
#include "exchange/transport/socket_address.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/socket_errors.h"
#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch {
namespace {

namespace device = ioswitch::testing;

// Records every name it is asked about and answers with a fixed socket error number, or with
// the loopback address of the family when the number is 0.
class RecordingResolver : public Resolver {
 public:
  // By default every lookup fails, so a test that expects none also fails in its exchange if the
  // connector asks after all.
  explicit RecordingResolver(std::int32_t error = 11001) : error_(error) {}
  Lookup lookup(const std::string& name, bool ipv6) override {
    // Name and family are recorded before the answer is chosen, so failed lookups count too and
    // equal indexes in the two vectors belong to one call.
    names.push_back(name);
    families.push_back(ipv6);
    if (error_ != 0) return {error_, {}};
    HostAddress loopback{ipv6, {}};
    // The bytes are in network order: ::1 is fifteen zeros and a final 1, while an IPv4 address
    // takes the first four bytes.
    if (ipv6) loopback.bytes[15] = 1;
    else loopback.bytes = {127, 0, 0, 1};
    return {0, loopback};
  }
  std::vector<std::string> names;
  std::vector<bool> families;  // whether IPv6 was asked for

 private:
  std::int32_t error_;
};

// Runs f, which must raise a socket error, and returns it.
template <typename F>
std::optional<EIdSocketError> socket_error_of(F f) {
  // Only EIdSocketError is caught; another exception passes through to GoogleTest, which fails the
  // test. An empty result means that f returned normally, so callers assert it before they read
  // it.
  try {
    f();
  } catch (const EIdSocketError& e) {
    return e;
  }
  return std::nullopt;
}

// A loopback port on which nothing listens.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the system choose a free one in bind; getsockname then tells
  // which it was. Once the socket is closed, a connect to that port is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

constexpr char kHead[] = "GET / HTTP/1.1\r\n\r\n";

// Opens a connection to a device, sends a request head and reads the reply up to the close.
std::string exchange_with(const Endpoint& endpoint, Resolver& resolver) {
  SocketConnector connector(resolver);
  auto stream = connector.open(endpoint);
  stream->send_all(kHead);
  std::string reply;
  // The loop ends at a receive of 0, the orderly close. A reset raises an error instead and so
  // never passes for a complete reply.
  char buffer[64];
  while (std::size_t n = stream->receive(buffer)) reply.append(buffer, n);
  return reply;
}

// A connection to a loopback device on IPv4, with the request head already sent.
std::unique_ptr<Stream> connected(device::ScriptedDevice& dev) {
  // The numeric host keeps this failing resolver out of play. Resolver and connector are gone when
  // the function returns, so the stream has to work without them.
  RecordingResolver resolver;
  auto stream = SocketConnector(resolver).open({u"127.0.0.1", dev.port(), false});
  stream->send_all(kHead);
  return stream;
}

// Number and text follow each other with no space between them. A number without a text, such as
// 11004 or -3, gives the prefix, the number and the line end.
TEST(SocketErrors, MessagesCarryNumberAndGermanText) {
  EXPECT_EQ(socket_error_message(10061), u"Socket-Fehler # 10061Verbindung abgelehnt.\r\n");
  EXPECT_EQ(socket_error_message(10054), u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n");
  EXPECT_EQ(socket_error_message(10058),
            u"Socket-Fehler # 10058Nach Schlie\u00DFen des Socket kann weder gesendet noch empfangen werden.\r\n");
  EXPECT_EQ(socket_error_message(11001), u"Socket-Fehler # 11001Host nicht gefunden.\r\n");
  EXPECT_EQ(socket_error_message(11004), u"Socket-Fehler # 11004\r\n");
  EXPECT_EQ(socket_error_message(-3), u"Socket-Fehler # -3\r\n");
}

// 10038 reports a kind name of its own but is still caught as EIdSocketError, so handlers for
// socket errors in general get it too. 10061 keeps the general kind name.
TEST(SocketErrors, NotASocketIsItsOwnKind) {
  try {
    raise_socket_error(10038);
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.kind_name(), u"EIdNotASocket");
    EXPECT_EQ(e.code, 10038);
    EXPECT_EQ(e.message(), u"Socket-Fehler # 10038Socket-Operation f\u00FCr Nicht-Socket.\r\n");
  }
  const auto e = socket_error_of([] { raise_socket_error(10061); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind_name(), u"EIdSocketError");
}

// The last pair shows the fallback: EIO has no counterpart in the table and comes back unchanged.
TEST(SocketErrors, MapThisSystemsNumbersOntoWindowsSockets) {
  // clang-format off
  const std::pair<int, std::int32_t> errno_cases[] = {
      {ECONNREFUSED, 10061}, {ECONNRESET, 10054},  {ETIMEDOUT, 10060},   {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},  {EADDRNOTAVAIL, 10049}, {EAFNOSUPPORT, 10047}, {ECONNABORTED, 10053},
      {EPIPE, 10058},        {EINTR, 10004},       {ENOTSOCK, 10038},    {EMFILE, 10024},
      {EIO, EIO}};
  // clang-format on
  for (auto [from, to] : errno_cases) EXPECT_EQ(socket_error_code(from), to) << from;

  // The mapping is not one to one: EAI_NODATA and EAI_ADDRFAMILY both become 11004.
  const std::pair<int, std::int32_t> resolver_cases[] = {
      {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004}, {EAI_ADDRFAMILY, 11004}};
  for (auto [from, to] : resolver_cases) EXPECT_EQ(resolver_error_code(from, 0), to) << from;
  // EAI_SYSTEM only says that the cause is in errno, so the second argument decides here and goes
  // through the socket table: ECONNREFUSED gives 10061.
  EXPECT_EQ(resolver_error_code(EAI_SYSTEM, ECONNREFUSED), 10061) << "the errno that came with the status";
}

TEST(SocketAddress, HoldsFamilyPortAndAddressAsTheSystemWritesThem) {
  struct Case {
    const char* text;  // a numeric address
    bool ipv6;
    std::uint16_t port;
  };
  // Ports 0x1234 and 0x0102 have two different bytes, so a missing swap to network order would
  // show: 0x1234 must lie in memory as 12 34.
  const Case cases[] = {
      {"192.0.2.10", false, 80}, {"127.0.0.1", false, 0x1234},    {"0.0.0.0", false, 0}, {"255.1.2.254", false, 65535},
      {"::1", true, 8080},       {"2001:db8::a:1", true, 0x0102}, {"::", true, 0},       {"fe80::1:ff", true, 65535}};
  for (const auto& c : cases) {
    const int family = c.ipv6 ? AF_INET6 : AF_INET;
    HostAddress host{c.ipv6, {}};
    ASSERT_EQ(::inet_pton(family, c.text, host.bytes.data()), 1) << c.text;
    // The system's own socket address for the numeric host and port.
    addrinfo hints{};
    hints.ai_family = family;
    // Both flags keep getaddrinfo from looking up a host or service name, so the expected address
    // depends on no network or service table.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* system = nullptr;
    ASSERT_EQ(::getaddrinfo(c.text, std::to_string(c.port).c_str(), &hints, &system), 0) << c.text;
    // Zeroed first, because the comparison below covers the whole storage and getaddrinfo fills
    // only ai_addrlen bytes of it.
    sockaddr_storage expected{};
    std::memcpy(&expected, system->ai_addr, system->ai_addrlen);
    // Copied out now, since freeaddrinfo releases the record that holds it.
    const socklen_t expected_length = system->ai_addrlen;
    ::freeaddrinfo(system);

    const auto address =
        socket_address<sockaddr_in, sockaddr_in6, sockaddr_storage, socklen_t>(host, c.port, {AF_INET, AF_INET6});
    EXPECT_EQ(address.length, expected_length) << c.text;
    // Comparing all of the storage also requires zeros in the padding and in everything after the
    // address.
    EXPECT_EQ(std::memcmp(&address.storage, &expected, sizeof expected), 0) << c.text << " port " << c.port;
  }
}

TEST(Connect, RefusedConnectionIsSocketError10061) {
  RecordingResolver resolver;
  SocketConnector connector(resolver);
  // The port is picked inside the lambda, directly before the connect that must be refused.
  const auto e = socket_error_of([&] { connector.open({u"127.0.0.1", closed_port(), false}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind_name(), u"EIdSocketError");
  EXPECT_EQ(e->code, 10061);
  EXPECT_EQ(e->message(), u"Socket-Fehler # 10061Verbindung abgelehnt.\r\n");
}

// Numeric parts may be hexadecimal or have spaces around them, and localhost matches in any case.
// For localhost the endpoint's ipv6 flag picks the loopback address: the device listens on that
// family only.
TEST(Connect, NumericAddressesAndLocalhostNeedNoLookup) {
  struct Case {
    const char16_t* host;
    bool ipv6;
  };
  for (const Case c :
       {Case{u"127.0.0.1", false}, Case{u"0x7f.0.0.1", false}, Case{u" 127. 0.0 .1", false}, Case{u"LocalHost", false},
        Case{u"::1", true}, Case{u"0:0::1", true}, Case{u"localhost", true}}) {
    device::ScriptedDevice dev({device::send("ok"), device::close_connection()}, c.ipv6);
    RecordingResolver resolver;
    EXPECT_EQ(exchange_with({c.host, dev.port(), c.ipv6}, resolver), "ok");
    EXPECT_TRUE(resolver.names.empty()) << to_utf8(c.host);
    EXPECT_EQ(dev.received(), kHead);
  }
}

TEST(Connect, OtherNamesGoToTheResolverForTheirFamilyOnly) {
  for (bool ipv6 : {false, true}) {
    device::ScriptedDevice dev({device::send("ok"), device::close_connection()}, ipv6);
    // With 0 the resolver answers with loopback, so the made-up name device.test leads to the
    // scripted device.
    RecordingResolver resolver(0);
    EXPECT_EQ(exchange_with({u"device.test", dev.port(), ipv6}, resolver), "ok");
    ASSERT_EQ(resolver.names, std::vector<std::string>{"device.test"});
    EXPECT_EQ(resolver.families[0], ipv6);
  }
  // Not numeric: a part above 255, or a fifth part.
  for (const char16_t* host : {u"192.168.1.300", u"1.2.3.4.5", u"1.2.3", u"[::1]"}) {
    // Three parts, or an address still in its brackets, are names here as well, and each reaches
    // the resolver exactly as written.
    RecordingResolver resolver(11001);
    SocketConnector connector(resolver);
    const auto e = socket_error_of([&] { connector.open({host, 80, false}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), u"Socket-Fehler # 11001Host nicht gefunden.\r\n");
    EXPECT_EQ(resolver.names, std::vector<std::string>{to_utf8(host)});
  }
}

TEST(Connect, ResolverFailuresBecomeTheirSocketErrors) {
  // The resolver already speaks in Windows numbers, so the connector must pass each one on
  // unchanged.
  for (std::int32_t code : {11001, 11002, 11003, 11004}) {
    RecordingResolver resolver(code);
    SocketConnector connector(resolver);
    const auto e = socket_error_of([&] { connector.open({u"device.test", 80, false}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, code);
    EXPECT_EQ(e->message(), socket_error_message(code));
  }
}

// A lookup that passed its time limit ends the attempt as a connect that passes its limit does.
TEST(Connect, ALookupPastItsLimitIsTheConnectTimeout) {
  class PastLimitResolver : public Resolver {
   public:
    // The third value marks the passed limit. The error is 0 and the address is empty, so a
    // connector that looked at the error alone would go on to connect to an all-zero address.
    Lookup lookup(const std::string&, bool) override { return {0, {}, true}; }
  } resolver;
  SocketConnector connector(resolver);
  for (const bool ipv6 : {false, true}) {
    try {
      connector.open({u"device.test", 80, ipv6});
      ADD_FAILURE() << "no failure";
    } catch (const EIdConnectTimeout& e) {
      EXPECT_EQ(e.kind_name(), u"EIdConnectTimeout");
      EXPECT_EQ(e.message(), kConnectTimeout);
    }
  }
}

// Whether the system's IDNA library, which converts international names, is installed.
bool idn2_installed() {
  void* library = ::dlopen("libidn2.so.0", RTLD_LAZY | RTLD_LOCAL);
  // The library was opened only to see whether it is there; closing it gives back that one
  // reference.
  if (library != nullptr) ::dlclose(library);
  return library != nullptr;
}

constexpr char kNoIdn2[] = "libidn2.so.0 is not installed here: international names go to the resolver unchanged";

TEST(Connect, InternationalNamesReachTheResolverInTheirAsciiForm) {
  if (!idn2_installed()) IOSWITCH_CANNOT_RUN_HERE() << kNoIdn2;
  RecordingResolver resolver(11001);
  SocketConnector connector(resolver);
  // The resolver's failure ends the attempt right after the lookup, so no connection is tried and
  // only the recorded name matters.
  EXPECT_TRUE(socket_error_of([&] { connector.open({u"b\u00FCcher.example", 80, false}); }));
  EXPECT_EQ(resolver.names, std::vector<std::string>{"xn--bcher-kva.example"});
}

TEST(Connect, ANameTheConversionRefusesIsAnOperatingSystemFailure) {
  if (!idn2_installed()) IOSWITCH_CANNOT_RUN_HERE() << kNoIdn2;
  RecordingResolver resolver;
  SocketConnector connector(resolver);
  try {
    // U+0080 is a control character, which IDNA does not allow in a name. The conversion fails
    // before the lookup, so the resolver must have recorded nothing.
    connector.open({u"\u0080x.example", 80, false});
    FAIL() << "no failure";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.kind_name(), u"EOSError");
    EXPECT_EQ(e.code, 304u);
    EXPECT_EQ(e.message(), u"Systemfehler.  Code: 304.\r\nstring contains a disallowed character");
  }
  EXPECT_TRUE(resolver.names.empty());
}

TEST(Connect, NamesThatCannotBePassedOnAreNotFound) {
  // The explicit length keeps the zero character inside the text; without it the name would end at
  // "dev". The second name holds half a surrogate pair, which has no UTF-8 form.
  for (const Text& host : {Text(u"dev\0ice.test", 11), Text(u"dev\xD800ice")}) {
    // This resolver would succeed, so the 11001 below can only come from the connector itself.
    RecordingResolver resolver(0);
    SocketConnector connector(resolver);
    const auto e = socket_error_of([&] { connector.open({host, 80, false}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 11001);
    EXPECT_TRUE(resolver.names.empty());
  }
}

// A connector that must never be reached.
class UnreachableConnector : public Connector {
 public:
  // The failure is recorded here because the caller could otherwise end in an exception that hides
  // the connection attempt.
  std::unique_ptr<Stream> open(const Endpoint&) override {
    ADD_FAILURE() << "connected";
    return nullptr;
  }
};

TEST(Connect, HostAndPortAreCheckedBeforeAnySocket) {
  UnreachableConnector connector;
  HttpClient http(connector);
  struct Case {
    const char16_t* url;
    const char16_t* kind;
    const char16_t* message;
  };
  // An unbracketed ::1 counts as no host, like the empty one before :81. The ports lie outside 1
  // to 65535; 65536 would turn into 0 if it were cut to sixteen bits unchecked.
  for (const Case c : {Case{u"http://::1/o?PW=", u"EIdHostRequired", u"A Host is required"},
                       Case{u"http://:81/o?PW=", u"EIdHostRequired", u"A Host is required"},
                       Case{u"http://h:0/o?PW=", u"EIdPortRequired", u"A Port is required"},
                       Case{u"http://h:65536/o?PW=", u"EIdPortRequired", u"A Port is required"},
                       Case{u"http://h:-2147483648/o?PW=", u"EIdPortRequired", u"A Port is required"}}) {
    try {
      http.get(c.url);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.kind_name(), c.kind);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Stream, ReceivesInPiecesThenTheOrderlyClose) {
  device::ScriptedDevice dev({device::send("0123456789"), device::close_connection()});
  auto stream = connected(dev);
  ASSERT_TRUE(stream->wait_readable(kNoTimeLimit));
  std::string received;
  // Smaller than the ten bytes sent, so at least three receives are needed, and what one leaves
  // over must come with the next.
  char buffer[4];
  while (std::size_t n = stream->receive(buffer)) {
    EXPECT_LE(n, sizeof buffer);
    received.append(buffer, n);
  }
  EXPECT_EQ(received, "0123456789");
  EXPECT_EQ(stream->receive(buffer), 0u);  // and stays closed
  // The stream has to be destroyed first, as that closes the connection the device is asked about.
  stream.reset();
  EXPECT_TRUE(dev.client_closed());
}

TEST(Stream, StaysOpenWhileTheDeviceKeepsTheConnection) {
  device::ScriptedDevice quiet({device::await_request()});
  auto idle = connected(quiet);
  // A limit of 0 only polls, while 20 ms really waits. Both must report false, because the device
  // neither sends nor closes.
  EXPECT_FALSE(idle->wait_readable(std::chrono::milliseconds(0)));
  EXPECT_FALSE(idle->wait_readable(std::chrono::milliseconds(20)));
  idle.reset();
  EXPECT_TRUE(quiet.client_closed());

  device::ScriptedDevice dev({device::send("x")});
  auto stream = connected(dev);
  ASSERT_TRUE(stream->wait_readable(kNoTimeLimit));
  char buffer[8];
  EXPECT_EQ(stream->receive(buffer), 1u);
  // An orderly close would also make the stream readable, so false shows that the connection is
  // still open and has no more data.
  EXPECT_FALSE(stream->wait_readable(std::chrono::milliseconds(20)));
  stream.reset();
  EXPECT_TRUE(dev.client_closed());
}

TEST(Stream, AResetIsSocketError10054WhenReceiving) {
  device::ScriptedDevice dev({device::send("partial body"), device::reset_connection()});
  auto stream = connected(dev);
  dev.received();  // the reset has happened
  char buffer[64];
  const auto e = socket_error_of([&] {
    // How much of the partial body arrives before the error is left open; the loop discards it and
    // only the error counts.
    while (stream->receive(buffer) > 0) {
    }
  });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 10054);
  EXPECT_EQ(e->message(), u"Socket-Fehler # 10054Die Verbindung wurde von Peer zur\u00FCckgesetzt.\r\n");
}

TEST(Stream, SendingToAResetDeviceIsASocketErrorNotASignal) {
  device::ScriptedDevice dev({device::reset_connection()});
  auto stream = connected(dev);
  dev.received();
  ASSERT_TRUE(stream->wait_readable(kNoTimeLimit));  // the reset has arrived
  // Writing to a broken connection raises SIGPIPE by default, which would end the whole test
  // program; reaching the checks below shows that it did not. The pending reset is reported by
  // this first send.
  const auto e = socket_error_of([&] { stream->send_all(std::string(100000, 'x')); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 10054);
  // Linux reports the broken connection as EPIPE from then on.
  const auto again = socket_error_of([&] { stream->send_all("x"); });
  ASSERT_TRUE(again);
  // The system hands out the reset once; EPIPE, which follows, maps to 10058.
  EXPECT_EQ(again->code, 10058);
}

}  // namespace
}  // namespace ioswitch
