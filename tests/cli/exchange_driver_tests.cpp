// The driver with a whole exchange in-process: the console devices in memory, a scripted
// device on loopback or a connector that raises.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "cli/driver.h"
#include "common/failures.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"
#include "tests/support/scripted_device.h"

namespace ioswitch::testing {
namespace {

using Kind = ConsoleDevice::Kind;

// The driver in-process, with the console devices in memory.
struct InProcess {
  int status;
  std::string out;
  std::string err;
};

// The output is a Kind::Other device, which may hold text back, so all() is read only after
// run_program has returned. charset applies to the output alone; the error device keeps its
// default.
InProcess drive(Connector& connector, const std::vector<Text>& arguments, const char* charset = "UTF-8") {
  FakeConsoleDevice out(Kind::Other, charset), err(Kind::Other);
  const int status = run_program(arguments, connector, out, err, u"ioswitch");
  return {status, out.all(), mask_address(err.all())};
}

TEST(ExchangeDriver, BodyInTheConsolesCharset) {
  // The bytes E6 97 A5 are U+65E5 in UTF-8. ISO-8859-1 has no such character, so the expected
  // output ends in "?", while the greeting arrives in its Latin-1 form.
  ScriptedDevice device(answer(ok_reply(kGreeting + " \xE6\x97\xA5", "text/plain; charset=utf-8")));
  SystemResolver resolver;
  SocketConnector connector(resolver);
  const auto r =
      drive(connector, {u"ip=127.0.0.1", u"port=" + decimal(device.port()), u"output=1", u"state=on"}, "ISO-8859-1");
  EXPECT_EQ(r.out, kGreetingLatin1 + " ?\r\n");
  EXPECT_EQ(r.status, 0);
}

class ThrowingConnector : public Connector {
 public:
  explicit ThrowingConnector(std::function<void()> raise) : raise_(std::move(raise)) {}
  std::unique_ptr<Stream> open(const Endpoint&) override {
    // Throws from inside open, where a real connection would fail. Holding a function and not an
    // exception object lets each case throw its own concrete type; those given here all throw, so
    // the return is not reached.
    raise_();
    return nullptr;
  }

 private:
  std::function<void()> raise_;
};

TEST(ExchangeDriver, ReportLineOfAFailure) {
  struct Case {
    std::function<void()> raise;
    std::string out;
  };
  // The first message ends in its own CRLF and the report line adds another, hence the empty line
  // in the expected bytes.
  const Case cases[] = {
      {[] { throw EIdSocketError(10061, u"Socket-Fehler # 10061\r\nVerbindung abgelehnt.\r\n"); },
       "EIdSocketError: Socket-Fehler # 10061\r\nVerbindung abgelehnt.\r\n\r\n"},
      {[] { throw EIdConnClosedGracefully(u""); }, "EIdConnClosedGracefully: \r\n"},
      {[] { throw EOSError(5, u"Zugriff verweigert"); }, "EOSError: Zugriff verweigert\r\n"},
  };
  for (const auto& c : cases) {
    ThrowingConnector connector(c.raise);
    const auto r = drive(connector, {u"ip=127.0.0.1", u"output=1", u"state=on"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // A failure reported on the output still gives 0 here; the test below gets 1 for an object
    // that is no failure type.
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ExchangeDriver, RaisedObjectThatIsNoFailureEndsInTheLastResortReport) {
  ThrowingConnector connector([] { throw std::runtime_error("boom"); });
  const auto r = drive(connector, {u"ip=127.0.0.1", u"output=1", u"state=on"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, last_resort_bytes("std::runtime_error", ""));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace ioswitch::testing
