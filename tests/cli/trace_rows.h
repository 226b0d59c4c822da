// The table of runs with the trace on, which the end-to-end tests of each system play through
// the real binary against scripted devices: each row's device script, arguments and
// variables, the pieces its trace must hold, and the forms of the password that must never
// stand on standard error. Every text is UTF-8; each system converts it as its console does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/expectations.h"
#include "tests/support/scripted_device.h"

namespace ioswitch::testing {

inline const std::string kPassword = "Geheim7";
// Typed with a character outside ASCII and a tab: sent as "gr?n%09x".
inline const std::string kOddPassword = "gr\xC3\xBCn\tx";
inline const std::string kOddPasswordSent = "gr?n%09x";
inline const std::string kOutcomeSetting = "IOSWITCH_EXIT_STATUS=outcome";

struct TraceRow {
  std::string name;
  std::vector<Step> script;                  // empty: no device, the port refuses
  std::vector<std::string> extra_arguments;  // after ip, port, output and state
  std::vector<std::string> variables;        // besides IOSWITCH_TRACE, each "NAME=value"
  std::vector<std::string> lines;            // pieces the trace must hold
  std::vector<std::string> password_forms = {kPassword};
};

inline const std::string kPwd = "pwd=" + kPassword;

// The rows, with the paths of two password files: one holding kPassword, one kOddPassword.
inline std::vector<TraceRow> trace_rows(const std::string& password_file, const std::string& odd_file) {
  return {
      {"counted body",
       answer(ok_reply("hello")),
       {kPwd},
       {},
       {"] ioswitch ",
        "] R\xC3\xBC"
        "mpfe auf diesem Prozessor: Umwandlung ",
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
        "] Zeichensatz \"koi8-r\" aus META charset; Umwandlung: Umwandler des Systems (",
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
       {kOutcomeSetting},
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
       {kOutcomeSetting},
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
       {"IOSWITCH_CONNECT_RETRIES=1", kOutcomeSetting},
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
       {kOutcomeSetting},
       {"] Exit-Status 2 (der Aufruf war unvollst\xC3\xA4ndig, nichts wurde gesendet)"}},
  };
}

// Where a row's run connects: its scripted device on loopback, or, for a row without a script,
// a loopback port that refuses (each system's RefusingPort).
template <class RefusingPort>
class RowEndpoint {
 public:
  explicit RowEndpoint(const TraceRow& row) {
    if (row.script.empty()) port_ = refusing_.emplace().port();
    else port_ = device_.emplace(row.script).port();
  }
  std::uint16_t port() const { return port_; }
  // Waits until the device's session has ended.
  void finish() {
    if (device_) device_->received();
  }

 private:
  std::optional<ScriptedDevice> device_;
  std::optional<RefusingPort> refusing_;
  std::uint16_t port_ = 0;
};

// What a run left behind.
struct TraceRun {
  std::string out;
  std::string err;
  int exit_status;
};

// The run with the trace prints and ends as the run without it; its standard error is the
// plain run's, then the trace: lines of their own, each with its milliseconds, among them each
// of the row's pieces, and no form of the password. `shown` turns a UTF-8 piece into the bytes
// the console writes for it.
inline void expect_traced_as_plain(
    const TraceRow& row, const TraceRun& plain, const TraceRun& traced,
    const std::function<std::string(const std::string&)>& shown = [](const std::string& utf8) { return utf8; }) {
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(traced.exit_status, plain.exit_status);
  ASSERT_TRUE(traced.err.starts_with(plain.err)) << plain.err << "\n" << traced.err;
  for (const std::string& line : row.lines)
    EXPECT_NE(traced.err.find(shown(line)), std::string::npos) << line << "\n" << traced.err;
  for (const std::string& form : row.password_forms)
    EXPECT_EQ(traced.err.find(shown(form)), std::string::npos) << form << "\n" << traced.err;
  const std::string trace = traced.err.substr(plain.err.size());
  EXPECT_FALSE(trace.empty());
  for (std::size_t at = 0; at < trace.size();) {
    const std::size_t end = trace.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << trace.substr(at);
    const std::string line = trace.substr(at, end - at);
    EXPECT_TRUE(line.starts_with("[") && line.find(" ms] ") != std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    at = end + 2;
  }
}

}  // namespace ioswitch::testing
