// Command lines that scripts build without looking: huge counts and sizes, bytes that are
// no text, control characters. The request must stay whole and carry what was given.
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

TEST(ArgumentAbuse, HundredThousandArgumentsAreAllExamined) {
  ScriptedDevice device(answer_ok());
  std::vector<std::string> arguments(100000, "verbose");
  arguments[0] = "ip=127.0.0.1";
  arguments[1] = "port=" + std::to_string(device.port());
  arguments[40000] = "output=7";
  // Past 65,536 arguments, up to the last one: a counter that wraps around would see neither.
  arguments[70000] = "state=on";
  arguments.back() = "state=off";
  const ProgramRun run = run_binary(arguments);
  EXPECT_EQ(device.received(), request_bytes("/outputaccess7?PW=&State=OFF&", host_of(device)));
  EXPECT_EQ(run.out, "ok\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(ArgumentAbuse, LargestArgumentTheSystemPassesReachesTheDeviceWhole) {
  // Linux passes no single argument of 128 KiB or more (with its NUL).
  const std::string password(128 * 1024 - 1 - 4, 'p');
  ScriptedDevice device(answer_ok());
  const ProgramRun run = run_against(device, {"pwd=" + password});
  EXPECT_EQ(device.received(), request_bytes("/outputaccess1?PW=" + password + "&State=ON&", host_of(device)));
  EXPECT_EQ(run.out, "ok\r\n");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(ArgumentAbuse, BytesThatAreNoUtf8BecomeQuestionMarks) {
  struct Case {
    std::vector<std::string> arguments;  // ip and port are added
    std::string target;
  };
  const Case cases[] = {
      {{"output=\xFF", "state=on"}, "/outputaccess??PW=&State=ON&"},
      {{"output=1", "state=\xC3"}, "/outputaccess1?PW=&State=?&"},
      // An overlong "/" and an encoded surrogate must not turn into what they imitate.
      {{"output=1", "state=on", "pwd=\xC0\xAF"}, "/outputaccess1?PW=??&State=ON&"},
      {{"output=1", "state=on", "pwd=\xED\xA0\x80"}, "/outputaccess1?PW=???&State=ON&"},
      {{"output=1", "state=on", "pwd=a\xF4\x90\x80\x80z"}, "/outputaccess1?PW=a????z&State=ON&"},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(answer_ok());
    std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(device.port())};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_binary(arguments);
    EXPECT_EQ(device.received(), request_bytes(c.target, host_of(device))) << c.target;
    EXPECT_EQ(run.out, "ok\r\n") << c.target;
    EXPECT_EQ(run.exit_status, 0) << c.target;
  }
}

TEST(ArgumentAbuse, ControlCharactersInEverySettingCannotSplitTheRequest) {
  // Control characters in the target are percent-encoded. The address and the port carry
  // theirs after a "/", where they belong to the target; a host name with them would go to
  // the resolver, which these tests never ask.
  struct Case {
    std::vector<std::string> arguments;  // "%PORT%" stands for the device's port
    std::string target;
  };
  const Case cases[] = {
      {{"ip=127.0.0.1:%PORT%/a\r\nX: y", "output=1", "state=on"}, "/a%0D%0Ax: y/outputaccess1?PW=&State=ON&"},
      {{"ip=127.0.0.1", "port=%PORT%/\t\x1B", "output=1", "state=on"}, "/%09%1B/outputaccess1?PW=&State=ON&"},
      {{"ip=127.0.0.1", "port=%PORT%", "output=1\r\nHost: evil", "state=on"},
       "/outputaccess1%0D%0Ahost: evil?PW=&State=ON&"},
      {{"ip=127.0.0.1", "port=%PORT%", "output=1", "state=on\r\n\r\nGET /x"},
       "/outputaccess1?PW=&State=ON%0D%0A%0D%0AGET /X&"},
      {{"ip=127.0.0.1", "port=%PORT%", "output=1", "state=on", "pwd=\x01\x02\x7F\n"},
       "/outputaccess1?PW=%01%02%7F%0A&State=ON&"},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(answer_ok());
    std::vector<std::string> arguments = c.arguments;
    for (auto& argument : arguments)
      if (const auto at = argument.find("%PORT%"); at != std::string::npos)
        argument.replace(at, 6, std::to_string(device.port()));
    const ProgramRun run = run_binary(arguments);
    EXPECT_EQ(device.received(), request_bytes(c.target, host_of(device))) << c.target;
    EXPECT_EQ(run.out, "ok\r\n") << c.target;
    EXPECT_EQ(run.err, "") << c.target;
    EXPECT_EQ(run.exit_status, 0) << c.target;
  }
}

}  // namespace
}  // namespace ioswitch::testing
