// An argument too large for an argument vector, through the driver in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/driver.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"
#include "tests/robustness/hostile_device.h"

namespace ioswitch::testing {
namespace {

TEST(ArgumentAbuse, OneMebibyteArgumentInProcess) {
  // Too large for an argument vector here, so the program runs in this process.
  const std::string password(1 << 20, 'p');
  ScriptedDevice device(answer_ok());
  SystemResolver resolver;
  SocketConnector connector(resolver);
  FakeConsoleDevice out, err;
  const std::vector<Text> arguments{u"ip=127.0.0.1", u"port=" + decimal(device.port()), u"output=1", u"state=on",
                                    u"pwd=" + from_ascii(password)};
  EXPECT_EQ(run_program(arguments, connector, out, err, u"ioswitch"), 0);
  EXPECT_EQ(device.received(), request_bytes("/outputaccess1?PW=" + password + "&State=ON&", host_of(device)));
  EXPECT_EQ(out.all(), "ok\r\n");
  EXPECT_EQ(err.all(), "");
}

}  // namespace
}  // namespace ioswitch::testing
