// IOSWITCH_TRACE=on through the real binary: every run of the table prints the same bytes on
// standard output and ends with the same status as without the trace; the trace has a line of
// each kind the run goes through, and the password never stands on standard error in any
// form, whether it came from pwd= or from a file, or the device sent it back.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/cli/expectations.h"
#include "tests/cli/scripting.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"
#include "tests/tools/device_process.h"

namespace ioswitch::testing {
namespace {

const std::string kPassword = "Geheim7";
// Typed with a character outside ASCII and a tab: sent as "gr?n%09x".
const std::string kOddPassword = "gr\xC3\xBCn\tx";
const std::string kOddPasswordSent = "gr?n%09x";

// A loopback port that refuses every connection: bound, never listening, held for the test.
class RefusingPort {
 public:
  RefusingPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(socket_); }
  std::uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

std::string temporary_file(const std::string& bytes) {
  char path[] = "/tmp/ioswitch-trace-XXXXXX";
  const int descriptor = ::mkstemp(path);
  if (descriptor < 0) throw std::runtime_error("no temporary file");
  ::close(descriptor);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct Row {
  std::string name;
  std::vector<Step> script;                  // empty: no device, the port refuses
  std::vector<std::string> extra_arguments;  // after ip, port, output and state
  std::vector<std::string> variables;        // besides IOSWITCH_TRACE
  std::vector<std::string> lines;            // pieces the trace must hold
  std::vector<std::string> password_forms = {kPassword};
};

// Runs the row once with a fresh device, with the variables and `trace` added.
ProgramRun run_row(const Row& row, const std::vector<std::string>& trace) {
  std::optional<ScriptedDevice> device;
  std::optional<RefusingPort> refusing;
  std::uint16_t port = 0;
  if (row.script.empty()) {
    refusing.emplace();
    port = refusing->port();
  } else {
    device.emplace(row.script);
    port = device->port();
  }
  std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(port), "output=1", "state=on"};
  arguments.insert(arguments.end(), row.extra_arguments.begin(), row.extra_arguments.end());
  std::vector<std::string> variables = row.variables;
  variables.insert(variables.end(), trace.begin(), trace.end());
  ProgramRun run = run_with(arguments, variables);
  if (device) device->received();
  return run;
}

const std::string kPwd = "pwd=" + kPassword;

std::vector<Row> rows() {
  const std::string password_file = temporary_file(kPassword + "\n");
  const std::string odd_file = temporary_file(kOddPassword + "\n");
  return {
      {"counted body",
       answer(ok_reply("hello")),
       {kPwd},
       {},
       {"] ioswitch ",
        "] R\xC3\xBC"
        "mpfe: Umwandlung ",
        "] Einstellung IOSWITCH_TRACE=\"on\"", "] Einstellung IOSWITCH_READ_TIMEOUT_MS nicht gesetzt",
        "] Passwort: aus dem Argument pwd=", "] Adresse 127.0.0.1, ohne Namensaufl\xC3\xB6sung",
        "] Verbindung zu 127.0.0.1 Port ", "] Verbunden nach ", "] > GET /outputaccess1?PW=***&State=ON& HTTP/1.1\r\n",
        "] > Host: 127.0.0.1:", "] Anfrage: ", "] < HTTP/1.1 200 OK\r\n", "] < Content-Length: 5\r\n",
        "] Rumpf: 5 Bytes laut Content-Length", "] Antwort: ", " Bytes empfangen, die ersten nach ",
        "] Zeichensatz \"ISO-8859-1\" aus der Vorgabe; Umwandlung: ein Byte je Zeichen (ISO-8859-1), eigene Schleife; "
        "5 Bytes",
        "] Rumpf: 5 Bytes empfangen, 7 Bytes auf die Standardausgabe geschrieben",
        "] Exit-Status 0; mit IOSWITCH_EXIT_STATUS=outcome w\xC3\xA4re er 0 (das Ger\xC3\xA4t hat geschaltet)"}},
      {"chunked body, interim reply, the password echoed in a header and in the body",
       answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Echo: " + kPassword +
              "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n4\r\nab" + kPassword.substr(0, 2) + "\r\n0\r\n\r\n"),
       {kPwd},
       {},
       {"] < HTTP/1.1 100 Continue\r\n", "] < X-Echo: ***\r\n", "] Rumpf: in Chunks",
        "] Zeichensatz \"utf-8\" aus Content-Type; Umwandlung: UTF-8, eigene Schleife"}},
      {"body to the close, HTML with META",
       {send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><meta charset='koi8-r'>\xC1"),
        close_connection()},
       {kPwd},
       {},
       {"] Rumpf: bis die Verbindung geschlossen wird",
        "] Zeichensatz \"koi8-r\" aus META charset; Umwandlung: Umwandler des Systems (iconv KOI8-R)",
        "] < Content-Type: text/html\r\n"}},
      {"XML by its declaration, multipart",
       answer("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: 47\r\n\r\n"
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xBC</a>"),
       {kPwd},
       {},
       {"] Zeichensatz \"UTF-8\" aus der XML-Deklaration"}},
      {"multipart to its boundary",
       answer("HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"),
       {kPwd},
       {},
       {"] Rumpf: bis zur schlie\xC3\x9F"
        "enden Grenze"}},
      {"401 with a challenge",
       answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" + kPassword +
              "\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       {kPwd},
       {kOutcome},
       {"] < WWW-Authenticate: Basic realm=\"***\"\r\n", "] Bericht: EIdHTTPProtocolException: HTTP/1.1 401",
        "] Exit-Status 3 (das Ger\xC3\xA4t hat geantwortet und nicht angenommen); ohne "
        "IOSWITCH_EXIT_STATUS=outcome w\xC3\xA4re er 0"}},
      {"redirect whose Location carries the password",
       answer("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/?PW=" + kPassword +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       {kPwd},
       {},
       {"] < Location: http://127.0.0.1/?PW=***\r\n", "] < HTTP/1.1 302 Found\r\n"}},
      {"404, the report line on standard output",
       answer("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno"),
       {kPwd},
       {},
       {"] Bericht: EIdHTTPProtocolException: HTTP/1.1 404 Not Found\r\n",
        "mit IOSWITCH_EXIT_STATUS=outcome w\xC3\xA4re er 3"}},
      {"a close before the head",
       {close_connection()},
       {kPwd},
       {kOutcome},
       {"] Bericht: EIdConnClosedGracefully: ", "] Exit-Status 6 "}},
      {"a control byte and bytes outside ASCII from the wire",
       answer("HTTP/1.1 200 OK\r\nX-Odd: a\x01"
              "b\xFF\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       {kPwd},
       {},
       {"] < X-Odd: a\\x01b\\xFF\r\n"}},
      {"refused, tried again once",
       {},
       {kPwd},
       {"IOSWITCH_CONNECT_RETRIES=1", kOutcome},
       {"] Einstellung IOSWITCH_CONNECT_RETRIES=\"1\"", "] Verbindungsversuch 1 gescheitert nach ",
        " ms: EIdSocketError: Socket-Fehler # 10061",
        "] Warte 1 s vor dem n\xC3\xA4"
        "chsten Versuch",
        "] Verbindungsversuch 2 gescheitert",
        "] Bericht: EIdSocketError: ", "] Exit-Status 4 (das Ger\xC3\xA4t wurde nicht erreicht)"}},
      {"password from a file, a bad value ignored",
       answer(ok_reply("hello")),
       {},
       {"IOSWITCH_PASSWORD_FILE=" + password_file, "IOSWITCH_READ_TIMEOUT_MS=x"},
       {"] Passwort: aus der Datei \"" + password_file + "\"",
        "] Einstellung ignoriert: IOSWITCH_READ_TIMEOUT_MS=\"x\" wird ignoriert",
        "] > GET /outputaccess1?PW=***&State=ON& HTTP/1.1\r\n"}},
      {"a password outside ASCII with a control character, from a file, echoed as sent",
       answer("HTTP/1.1 200 OK\r\nX-Sent: " + kOddPasswordSent + "\r\nX-Typed: " + kOddPassword +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       {},
       {"IOSWITCH_PASSWORD_FILE=" + odd_file},
       {"] < X-Sent: ***\r\n", "] < X-Typed: ***\r\n", "] > GET /outputaccess1?PW=***&State=ON& HTTP/1.1\r\n"},
       {kOddPassword, kOddPasswordSent, "gr\xC3\xBCn"}},
      {"a password of one letter is masked wherever it stands",
       answer("HTTP/1.1 200 OK\r\nX-Echo: q\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       {"pwd=q"},
       {},
       {"] < X-Echo: ***\r\n"},
       {"q"}},
      {"the usage text",
       {},
       {"pwd=" + kPassword, "output="},
       {kOutcome},
       {"] Exit-Status 2 (der Aufruf war unvollst\xC3\xA4ndig, nichts wurde gesendet)"}},
  };
}

TEST(TraceEndToEnd, EveryRunPrintsAndEndsAsWithoutTheTraceAndNeverShowsThePassword) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const ProgramRun plain = run_row(row, {});
    const ProgramRun traced = run_row(row, {"IOSWITCH_TRACE=on"});
    EXPECT_EQ(traced.out, plain.out);
    EXPECT_EQ(traced.exit_status, plain.exit_status);
    EXPECT_TRUE(traced.err.starts_with(plain.err)) << traced.err;
    for (const std::string& line : row.lines)
      EXPECT_NE(traced.err.find(line), std::string::npos) << line << "\n" << traced.err;
    for (const std::string& form : row.password_forms)
      EXPECT_EQ(traced.err.find(form), std::string::npos) << form << "\n" << traced.err;
    // Every line of the trace stands alone, ended by CR LF, with its milliseconds.
    const std::string trace = traced.err.substr(plain.err.size());
    for (std::size_t at = 0; at < trace.size();) {
      const std::size_t end = trace.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << trace.substr(at);
      const std::string line = trace.substr(at, end - at);
      EXPECT_TRUE(line.starts_with("[") && line.find(" ms] ") != std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      at = end + 2;
    }
  }
}

TEST(TraceEndToEnd, OffUnsetOrEmptyWritesNothingAndABadValueIsNamed) {
  struct Case {
    std::vector<std::string> variables;
    std::string err;
  };
  const Case cases[] = {
      {{}, ""},
      {{"IOSWITCH_TRACE="}, ""},
      {{"IOSWITCH_TRACE=off"}, ""},
      {{"IOSWITCH_TRACE= off "}, ""},
      {{"IOSWITCH_TRACE=yes"}, "IOSWITCH_TRACE=\"yes\" wird ignoriert: erwartet wird \"on\" oder \"off\".\r\n"},
      {{"IOSWITCH_TRACE=ON"}, "IOSWITCH_TRACE=\"ON\" wird ignoriert: erwartet wird \"on\" oder \"off\".\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(answer(ok_reply("hello")));
    const ProgramRun run = run_with(switch_arguments(device.port(), kPwd), c.variables);
    EXPECT_EQ(run.out, "hello\r\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(TraceEndToEnd, TheSimulatedDevice) {
  DeviceProcess device({"--password", kPassword});
  const std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=2",
                                           "state=on", kPwd};
  const ProgramRun traced = run_with(arguments, {"IOSWITCH_TRACE=on"});
  const ProgramRun plain = run_with(arguments, {});
  // The second run switches the output on again: the same page.
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(traced.exit_status, 0);
  EXPECT_EQ(traced.err.find(kPassword), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find("] > GET /outputaccess2?PW=***&State=ON& HTTP/1.1\r\n"), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find("] Zeichensatz \"utf-8\" aus META charset; Umwandlung: UTF-8"), std::string::npos)
      << traced.err;
}

}  // namespace
}  // namespace ioswitch::testing
