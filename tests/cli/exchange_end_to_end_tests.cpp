// The command line with a whole exchange: the real binary against a scripted device on
// loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "cli/driver.h"
#include "common/failures.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"
#include "tests/support/posix/latin1_locale.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

using Kind = ConsoleDevice::Kind;

// Each case starts its own device, and the request is compared byte for byte, so a change in case,
// escaping or order fails here. Both output channels and the exit status are checked too, because
// a successful run must print the body and nothing else.
TEST(ExchangeEndToEnd, DeviceReceivesTheUrlAssembledFromTheArguments) {
  struct Case {
    std::vector<std::string> arguments;  // the port is added
    std::string target;
  };
  // Keys match in any case, and also with characters in front, as "-output" and "zip" show. The
  // output value is lowered (A3 gives a3) and the state is raised (blink gives BLINK), while the
  // password keeps its case. A value ends at a second equals sign: "pwd=a b%+&=cut" sends "a b%+&"
  // unescaped, so two ampersands stand before State.
  const Case cases[] = {
      {{"ip=127.0.0.1", "output=2", "state=on"}, "/outputaccess2?PW=&State=ON&"},
      {{"IP=127.0.0.1", "Output=A3", "STATE=blink", "Pwd=SeCrEt"}, "/outputaccessa3?PW=SeCrEt&State=BLINK&"},
      {{"state=toggle", "-output=7", "zip=127.0.0.1", "verbose", "pwd=a b%+&=cut"},
       "/outputaccess7?PW=a b%+&&State=TOGGLE&"},
      // a byte that does not decode becomes U+FFFD, which the request carries as "?"
      {{"ip=127.0.0.1", "output=1", "state=off", "pwd=gr\xC3\xBC\xFF"}, "/outputaccess1?PW=gr??&State=OFF&"},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(answer(ok_reply("Hallo")));
    auto arguments = c.arguments;
    // The port is known only once the device exists, so it cannot stand in the table.
    arguments.push_back("port=" + std::to_string(device.port()));
    const ProgramRun run = run_binary(arguments);
    EXPECT_EQ(device.received(), request_bytes(c.target, "127.0.0.1:" + std::to_string(device.port())));
    EXPECT_EQ(run.out, "Hallo\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(ExchangeEndToEnd, WhatIsPrintedForEachReply) {
  struct Case {
    std::string reply;
    std::string out;
  };
  // One line end follows the body whatever it ends with, so "line\r\n" comes out with two. The 202
  // prints nothing although it carries four bytes, and the 404 prints its status line in place of
  // its body.
  const Case cases[] = {
      {ok_reply(""), "\r\n"},
      {ok_reply("line\r\n"), "line\r\n\r\n"},
      {"HTTP/1.1 202 Accepted\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody", ""},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n<p>no</p>",
       "EIdHTTPProtocolException: HTTP/1.1 404 Not Found\r\n"},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(answer(c.reply));
    const ProgramRun run =
        run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"});
    EXPECT_EQ(run.out, c.out) << c.reply;
    EXPECT_EQ(run.err, "");
    // Even the 404 ends with 0: without the variable that asks for the outcome, the status does
    // not tell a refusal from success.
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(ExchangeEndToEnd, PlainCLocaleWritesUtf8) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LC_ALL=POSIX"}) {
    // The added character, U+65E5, exists in neither ASCII nor Latin-1, so a fallback to either
    // would show in the output.
    ScriptedDevice device(answer(ok_reply(kGreeting + " \xE6\x97\xA5", "text/plain; charset=utf-8")));
    const ProgramRun run = run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"},
                                      StdoutMode::Pipe, {locale});
    EXPECT_EQ(run.out, kGreeting + " \xE6\x97\xA5\r\n") << locale;
  }
}

TEST(ExchangeEndToEnd, BracketedAddressIsReachedOverIpv6) {
  ScriptedDevice device(answer(ok_reply("Hallo")), /*ipv6=*/true);
  const std::string port = std::to_string(device.port());
  const ProgramRun run = run_binary({"ip=[::1]", "port=" + port, "output=1", "state=on"});
  // The brackets belong to the Host value as well; without them the port could not be told from
  // the address.
  EXPECT_EQ(device.received(), request_bytes("/outputaccess1?PW=&State=ON&", "[::1]:" + port));
  EXPECT_EQ(run.out, "Hallo\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

// A locale whose character set is not UTF-8 (see Latin1Locale).
class LocaleVariables : public ::testing::Test {
 protected:
  static constexpr const char* kLatin1 = Latin1Locale::kName;

  // The locale is made once for the whole suite and shared by its tests.
  static void SetUpTestSuite() { locale_ = std::make_unique<Latin1Locale>(); }
  static void TearDownTestSuite() { locale_.reset(); }
  void SetUp() override {
    if (!locale_->made()) IOSWITCH_CANNOT_RUN_HERE() << Latin1Locale::not_made();
  }

  // Static because the suite's set-up runs before any fixture object exists.
  static std::unique_ptr<Latin1Locale> locale_;
};

std::unique_ptr<Latin1Locale> LocaleVariables::locale_;

TEST_F(LocaleVariables, LcAllWinsOverLcCtypeWhichWinsOverLang) {
  const std::string latin1 = kLatin1;
  struct Case {
    std::vector<std::string> variables;
    bool latin1_out;
  };
  // Rows with several variables set them against each other, so the expected charset shows which
  // one was obeyed.
  const Case cases[] = {
      {{"LC_ALL=" + latin1, "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, true},
      {{"LC_ALL=C.UTF-8", "LC_CTYPE=" + latin1, "LANG=" + latin1}, false},
      {{"LC_CTYPE=" + latin1, "LANG=C.UTF-8"}, true},
      {{"LC_CTYPE=C.UTF-8", "LANG=" + latin1}, false},
      {{"LANG=" + latin1}, true},
      // An empty variable counts as unset.
      {{"LC_ALL=", "LC_CTYPE=", "LANG=" + latin1}, true},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(answer(ok_reply(kGreeting, "text/plain; charset=utf-8")));
    std::vector<std::string> environment = c.variables;
    // The C library looks for the locale in this folder; it is not among the installed ones.
    environment.push_back("LOCPATH=" + locale_->folder());
    environment.push_back("PATH=/usr/bin:/bin");
    const ProgramRun run = run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"},
                                      StdoutMode::Pipe, environment);
    std::string shown;
    for (const auto& variable : c.variables) shown += variable + " ";
    // The reply is the same UTF-8 in every case, so only the locale decides whether U+00FC leaves
    // as the byte FC or as C3 BC.
    EXPECT_EQ(run.out, c.latin1_out ? kGreetingLatin1 + "\r\n" : kGreeting + "\r\n") << shown;
    EXPECT_EQ(run.err, "") << shown;
  }
}

// A locale that is not installed (or that memory was too short to load) is taken at its
// name's word: the console is in the set the name gives, for the body and for the values of
// the variables and arguments alike. A name without a set, and the plain locale, are UTF-8.
TEST(ExchangeEndToEnd, ALocaleThatCannotBeLoadedIsInTheSetItsNameGives) {
  const std::string body =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln";
  const std::string latin1_body =
      "Gr\xFC\xDF"
      "e aus K\xF6ln\r\n";
  struct Case {
    const char* locale;
    bool latin1;
  };
  const Case cases[] = {
      {"de_DE.ISO-8859-1", true},
      {"de_DE.iso88591", true},
      {"de_DE.ISO-8859-15@euro", true},
      {"de_DE.88591", true},
      {"de_DE.utf8", false},
      {"de_DE", false},
      {"C", false},
  };
  for (const Case& c : cases) {
    // A value that is not valid is shown back in the line that ignores it.
    const std::string value = c.latin1 ? "gr\xFCn" : "gr\xC3\xBCn";
    ScriptedDevice device(answer(ok_reply(body, "text/plain; charset=utf-8")));
    const ProgramRun run =
        run_binary({"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"}, StdoutMode::Pipe,
                   {std::string("LC_ALL=") + c.locale, "LOCPATH=/nonexistent", "PATH=/usr/bin:/bin",
                    "IOSWITCH_EXIT_STATUS=" + value});
    EXPECT_EQ(run.out, c.latin1 ? latin1_body : body + "\r\n") << c.locale;
    EXPECT_EQ(run.err, "IOSWITCH_EXIT_STATUS=\"" + value + "\" wird ignoriert: erwartet wird \"outcome\".\r\n")
        << c.locale;
    EXPECT_EQ(run.exit_status, 0) << c.locale;
  }
}

// A new descriptor takes the lowest free number. With standard output closed, the socket could
// become descriptor 1, and printed text would then go to the device; with standard error closed
// too, the same holds for 2.
TEST(ExchangeEndToEnd, ClosedStandardOutputNeverReachesTheDevice) {
  for (const bool stderr_closed : {false, true}) {
    ScriptedDevice device(answer(ok_reply("the body")));
    const std::string port = std::to_string(device.port());
    const ProgramRun run = run_binary({"ip=127.0.0.1", "port=" + port, "output=1", "state=on"}, StdoutMode::Closed,
                                      default_environment(), stderr_closed);
    // Neither the body, nor its report line, nor the last-resort report goes into the connection.
    EXPECT_EQ(device.received(), request_bytes("/outputaccess1?PW=&State=ON&", "127.0.0.1:" + port));
    // With standard error closed the report has nowhere to go, yet the status stays 1.
    EXPECT_EQ(mask_address(run.err), stderr_closed ? "" : last_resort_bytes("EInOutError", "E/A-Fehler 105."));
    EXPECT_EQ(run.exit_status, 1);
  }
}

}  // namespace
}  // namespace ioswitch::testing
