// The simulated device, run as its own process and spoken to over loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/device/device_process.h"
#include "tests/device/posix/device_client.h"

namespace ioswitch::testing {
namespace {

// Both values go into the query exactly as given, without percent-encoding, so a test decides the
// very bytes the device receives; a blank in the password is sent as a raw blank. An empty
// password still sends "PW=", which is a different request from one without the parameter.
std::string switch_request(const std::string& output, const std::string& state, const std::string& password = "") {
  return "GET /outputaccess" + output + "?PW=" + password + "&State=" + state +
         "& HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

// The closing tag is part of the text searched for, so the state must match as a whole.
std::string listed(int output, const std::string& state) {
  return "<li>Output " + std::to_string(output) + ": " + state + "</li>";
}

// A file that holds a password, removed at the end of the test.
struct PasswordFile {
  explicit PasswordFile(const std::string& content) {
    // mkstemp replaces the X's in place, so the template has to be a writable array, and the name
    // may be copied into path only after the call.
    char name[] = "/tmp/ioswitch-device-pw-XXXXXX";
    ::close(::mkstemp(name));
    path = name;
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // device is started with the path. Binary mode keeps line ends as the test wrote them.
    std::ofstream(path, std::ios::binary) << content;
  }
  ~PasswordFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST(SimulatedDevice, TellsItsPortOnOneLineOnceListening) {
  DeviceProcess device;
  // Comparing the whole line also shows that nothing follows the port when the device runs without
  // --tls.
  EXPECT_EQ(device.ready_line(), "listening 127.0.0.1 " + std::to_string(device.port()));
  EXPECT_NE(device.port(), 0);
}

TEST(SimulatedDevice, SwitchesOutputsAndAnswersWithTheirStates) {
  DeviceProcess device({"--outputs", "3"});
  struct Case {
    std::string output, state;
    std::vector<std::string> after;  // states of outputs 1 to 3
  };
  // The order matters: one device serves all cases, and each starts from the states the one before
  // left. Output 2 is switched on twice to show that ON does not toggle, so the TOGGLE after it
  // yields OFF.
  const std::vector<Case> cases = {
      {"2", "ON", {"OFF", "ON", "OFF"}},      {"2", "ON", {"OFF", "ON", "OFF"}},
      {"2", "TOGGLE", {"OFF", "OFF", "OFF"}}, {"3", "TOGGLE", {"OFF", "OFF", "ON"}},
      {"3", "OFF", {"OFF", "OFF", "OFF"}},    {"1", "on", {"ON", "OFF", "OFF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("output " + c.output + " state " + c.state);
    std::string reply = exchange(device.port(), switch_request(c.output, c.state));
    ASSERT_EQ(status_of(reply), 200) << reply;
    EXPECT_EQ(header_of(reply, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header_of(reply, "Connection"), "close");
    std::string body = body_of(reply);
    EXPECT_EQ(header_of(reply, "Content-Length"), std::to_string(body.size()));
    // Outputs count from 1 but the vector from 0, so output 3 is compared with after[2].
    for (int output = 1; output <= 3; ++output)
      EXPECT_NE(body.find(listed(output, c.after[output - 1])), std::string::npos) << body;
  }
}

TEST(SimulatedDevice, RefusesWhatItCannotDoAndChangesNothing) {
  // The requests send "geheim" without the line end, so the newline in the file must not count as
  // part of the password.
  PasswordFile password("geheim\n");
  DeviceProcess device({"--outputs", "4", "--password-file", password.path});
  struct Case {
    std::string request;
    int status;
  };
  // The cases with the right password show which refusal belongs to the output (404) and which to
  // the state (400). A missing PW is refused like a wrong one, while a path that names no output
  // gives 404 even without a password.
  const std::vector<Case> cases = {
      {switch_request("2", "ON", "falsch"), 403},
      {switch_request("2", "ON", "GEHEIM"), 403},
      {switch_request("2", "ON", ""), 403},
      {"GET /outputaccess2?State=ON& HTTP/1.1\r\n\r\n", 403},
      {switch_request("0", "ON", "geheim"), 404},
      {switch_request("5", "ON", "geheim"), 404},
      {switch_request("x", "ON", "geheim"), 404},
      {switch_request("", "ON", "geheim"), 404},
      {switch_request("2", "BLINK", "geheim"), 400},
      {switch_request("2", "", "geheim"), 400},
      {"GET /outputaccess2?PW=geheim HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n\r\n", 404},
      {"GET /status?PW=geheim&State=ON& HTTP/1.1\r\n\r\n", 404},
      {"POST /outputaccess2?PW=geheim&State=ON& HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
      {"hello\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::string reply = exchange(device.port(), c.request);
    EXPECT_EQ(status_of(reply), c.status) << reply;
    EXPECT_EQ(header_of(reply, "Content-Length"), std::to_string(body_of(reply).size()));
    EXPECT_FALSE(body_of(reply).empty());
  }
  // A valid request is needed to see the states. Output 2 still being OFF shows that none of the
  // refused ON requests reached it, and one toggle turning output 1 ON shows that it was OFF until
  // now.
  std::string reply = exchange(device.port(), switch_request("1", "TOGGLE", "geheim"));
  ASSERT_EQ(status_of(reply), 200);
  EXPECT_NE(body_of(reply).find(listed(2, "OFF")), std::string::npos);
  EXPECT_NE(body_of(reply).find(listed(1, "ON")), std::string::npos);
}

TEST(SimulatedDevice, TakesItsPasswordFromFileEnvironmentOrOption) {
  // The blanks inside the password must survive while the CR LF at its end is dropped; "aus" being
  // refused shows that the text is not cut at the first blank.
  PasswordFile file("aus der Datei\r\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::string accepted, refused;
  };
  // The third case sets two sources, and the option wins over the environment. The last sets none,
  // and then the device accepts any password, even an empty one.
  const std::vector<Case> cases = {
      {{"--password-file", file.path}, {}, "aus der Datei", "aus"},
      {{}, {"IOSWITCH_DEVICE_PASSWORD=env-pw"}, "env-pw", "other"},
      {{"--password", "opt"}, {"IOSWITCH_DEVICE_PASSWORD=env-pw"}, "opt", "env-pw"},
      {{}, {}, "anything", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accepted);
    DeviceProcess device(c.options, c.environment);
    EXPECT_EQ(status_of(exchange(device.port(), switch_request("1", "ON", c.accepted))), 200);
    EXPECT_EQ(status_of(exchange(device.port(), switch_request("1", "ON", c.refused))), c.refused.empty() ? 200 : 403);
  }
}

// The PW value passes as sent (ioswitch sends "%" as typed) or percent-decoded (as curl sends
// a blank); a "%" without two hexadecimal digits, and "+", stay as they are.
TEST(SimulatedDevice, TakesThePasswordAsSentOrPercentDecoded) {
  struct Case {
    std::string password, sent;
    int status;
  };
  // Decoding happens once: "50%2541" becomes "50%41" and goes no further. "50%41" also opens a
  // device whose password is "50A", since %41 is "A", but "50%61" gives "50a" and fails because
  // case counts.
  const std::vector<Case> cases = {
      {"two words", "two%20words", 200},
      {"two words", "two words", 200},
      {"two words", "two+words", 403},
      {"two words", "two%2words", 403},
      {"50%41", "50%41", 200},
      {"50%41", "50%2541", 200},
      {"50%41", "50A", 403},
      {"50A", "50%41", 200},
      {"50A", "50%61", 403},
      {"100%", "100%", 200},
      {"100%", "100%25", 200},
      {"a&b", "a%26b", 200},
      {"%zz", "%zz", 200},
      {"%zz", "%25zz", 200},
      {"x", "%7", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + " <- " + c.sent);
    DeviceProcess device({"--password", c.password});
    EXPECT_EQ(status_of(exchange(device.port(), switch_request("1", "ON", c.sent))), c.status);
  }
}

TEST(SimulatedDevice, SurvivesMalformedAndHostileClientsAndKeepsServing) {
  // The short timeout keeps the silent clients below from holding the test up; they get their 408
  // once it has passed.
  DeviceProcess device({"--timeout-ms", "300"});
  struct Case {
    std::string name, bytes;
    bool end_sending;
    int status;  // 0: no reply expected; -1: whatever the device manages to say
  };
  // The first entry needs its explicit length of 12, because a plain literal would end at the
  // leading zero byte.
  const std::vector<Case> cases = {
      {"binary garbage", std::string("\0\xff\x01\r\n\x7f\x80 \r\n\r\n", 12), false, 400},
      {"only blanks", "   \r\n\r\n", false, 400},
      {"a head just over the limit", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", false, 431},
      {"a head without end", "GET /outputaccess1?PW=&State=ON& HTTP/1.1\r\n" + std::string(20000, 'h'), false, 431},
      {"a huge stream", std::string(4 << 20, 'x'), false, -1},
      {"a request line without line end, then close", "GET /outputaccess1?PW=&State=ON&", true, 400},
      {"connect and close", "", true, 0},
      {"connect and say nothing", "", false, 408},
      {"half a head, then silence", "GET /outputaccess1?PW=&State=ON& HTTP/1.1\r\n", false, 408},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = exchange(device.port(), c.bytes, c.end_sending);
    if (c.status >= 0) {
      EXPECT_EQ(status_of(reply), c.status) << reply;
    }
    // Stops the test here if the device has died, since every later exchange would fail for the
    // same reason.
    ASSERT_TRUE(device.running());
    EXPECT_EQ(status_of(exchange(device.port(), switch_request("1", "TOGGLE"))), 200);
  }
}

TEST(SimulatedDevice, LogsEachRequestLineWithThePasswordMaskedAndControlsEscaped) {
  DeviceProcess device({}, {"IOSWITCH_DEVICE_PASSWORD=s3cret pass"});
  // Between them the requests cover an accepted password, a wrong one, a lower-case parameter name
  // with a control byte in its value, and a request line that breaks off inside the password.
  exchange(device.port(), switch_request("1", "ON", "s3cret pass"));
  exchange(device.port(), switch_request("1", "ON", "s3cret-guess"));
  exchange(device.port(), "GET /outputaccess1?State=ON&pw=s3cret\x1b[2J HTTP/1.1\r\n\r\n");
  exchange(device.port(), "GET /outputaccess1?PW=s3cret", true);
  // stop() waits for the process to end, so the log read afterwards is complete.
  ASSERT_EQ(device.stop(SIGTERM), 0);

  std::string log = device.log();
  EXPECT_NE(log.find("\"GET /outputaccess1?PW=***&State=ON& HTTP/1.1\" 200\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /outputaccess1?PW=***&State=ON& HTTP/1.1\" 403\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /outputaccess1?State=ON&pw=*** HTTP/1.1\" 403\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /outputaccess1?PW=***\" 400\n"), std::string::npos) << log;
  // Every password sent above begins with "s3cret", so this one search finds a leak from any of
  // the four requests, including a partly masked one.
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST(SimulatedDevice, EscapesControlBytesInTheLog) {
  DeviceProcess device;
  // The backslash must come out doubled, so that a typed "\x7f" cannot be mistaken in the log for
  // an escaped byte. The two bytes of the UTF-8 letter are escaped one by one.
  exchange(device.port(), "GET /\x1b[31mred\\\x7f\xc3\xa4 HTTP/1.1\r\n\r\n");
  ASSERT_EQ(device.stop(SIGINT), 0);
  EXPECT_NE(device.log().find("\"GET /\\x1b[31mred\\\\\\x7f\\xc3\\xa4 HTTP/1.1\" 404\n"), std::string::npos)
      << device.log();
}

TEST(SimulatedDevice, StopsCleanlyOnSignal) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    DeviceProcess device;
    // A device killed by the signal would give 128 plus its number, such as 143 for SIGTERM, so 0
    // means that it caught the signal and exited by itself.
    EXPECT_EQ(device.stop(signal), 0);
    EXPECT_NE(device.log().find("stopped\n"), std::string::npos) << device.log();
  }
}

}  // namespace
}  // namespace ioswitch::testing
