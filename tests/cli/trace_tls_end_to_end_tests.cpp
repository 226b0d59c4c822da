// The trace of a run over TLS against the simulated device: the library, the protocol, every
// certificate with its pin (the one the device prints on its "listening" line), the rule that
// decided and its verdict, with standard output and the exit status as without the trace. A
// refused certificate shows its chain and pin too: that is how a pin is read on a system
// without openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/device/device_process.h"
#include "tests/device/posix/device_client.h"
#include "tests/support/posix/run_program.h"

namespace ioswitch::testing {
namespace {

ProgramRun switch_with(const DeviceProcess& device, const std::vector<std::string>& variables,
                       const std::string& host) {
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), variables.begin(), variables.end());
  return run_binary({"ip=" + host, "port=" + std::to_string(device.port()), "output=2", "state=on", "pwd=Geheim"},
                    StdoutMode::Pipe, environment);
}

// The pin at the end of the device's "listening" line.
std::string printed_pin(const DeviceProcess& device) {
  const std::size_t at = device.ready_line().find(" sha256//");
  if (at == std::string::npos) throw std::runtime_error("no pin on: " + device.ready_line());
  return device.ready_line().substr(at + 1);
}

TEST(TraceOverTls, CertificatesPinsAndTheRuleThatDecided) {
  char pattern[] = "/tmp/ioswitch-trace-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(std::system((std::string(IOSWITCH_TLS_CERTIFICATES) + " " + dir + " >/dev/null").c_str()), 0);
  DeviceProcess own({"--tls", "--tls-cert", dir + "/self_rsa.pem", "--tls-key", dir + "/self_rsa.key"},
                    {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  DeviceProcess fresh({"--tls"}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  const std::string own_pin = printed_pin(own);
  const std::string fresh_pin = printed_pin(fresh);
  struct Row {
    const DeviceProcess& device;
    std::string host;
    std::vector<std::string> variables;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> every_session = {"] TLS-Bibliothek: OpenSSL ", "] TLS: Protokoll TLSv1.",
                                                  ", Cipher-Suite ", "] TLS: das Ger\xC3\xA4t sandte 1 Zertifikat(e)"};
  const Row rows[] = {
      {own,
       "localhost",
       {"IOSWITCH_TLS_PIN=" + own_pin},
       {"] TLS: Servername localhost\r\n", "] TLS: Zertifikat 1: Inhaber CN=localhost\r\n",
        "] TLS: Zertifikat 1: Aussteller CN=localhost\r\n", "] TLS: Zertifikat 1: g\xC3\xBCltig von ",
        "] TLS: Zertifikat 1: alternative Namen DNS:localhost\r\n",
        "] TLS: Zertifikat 1: Schl\xC3\xBCssel RSA 2048 Bit, Signatur sha256WithRSAEncryption\r\n",
        "] TLS: Zertifikat 1: Pin " + own_pin + "\r\n", "] TLS: entschieden durch Pin 1 von 1: angenommen\r\n",
        "] < HTTP/1.1 200 OK\r\n"}},
      {own,
       "localhost",
       {"IOSWITCH_TLS_CA_FILE=" + dir + "/self_rsa.pem"},
       {"] TLS: entschieden durch die CA-Datei, den Namen und die Daten: angenommen\r\n"}},
      // A refused certificate: its chain and its pin are there to read.
      {fresh,
       "127.0.0.1",
       {"IOSWITCH_TLS_PIN=" + own_pin},
       {"] TLS: kein Servername gesendet (eine Adresse)\r\n", "] TLS: Zertifikat 1: Inhaber CN=ioswitch-device\r\n",
        "] TLS: Zertifikat 1: Pin " + fresh_pin + "\r\n", "] TLS: entschieden durch die Pins: keiner passt, abgelehnt",
        "] Exit-Status 7 "}},
      {fresh,
       "127.0.0.1",
       {},
       {"] TLS: Zertifikat 1: Pin " + fresh_pin + "\r\n",
        "] TLS: entschieden durch die vertrauensw\xC3\xBCrdigen Zertifikate des Systems, den Namen und die Daten: "
        "abgelehnt"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> variables = row.variables;
    variables.insert(variables.end(), {"IOSWITCH_TLS=on", "IOSWITCH_EXIT_STATUS=outcome"});
    const ProgramRun plain = switch_with(row.device, variables, row.host);
    variables.push_back("IOSWITCH_TRACE=on");
    const ProgramRun traced = switch_with(row.device, variables, row.host);
    SCOPED_TRACE(traced.err);
    EXPECT_EQ(traced.out, plain.out);
    EXPECT_EQ(traced.exit_status, plain.exit_status);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(traced.err.find("Geheim"), std::string::npos);
    for (const std::string& line : every_session) EXPECT_NE(traced.err.find(line), std::string::npos) << line;
    for (const std::string& line : row.lines) EXPECT_NE(traced.err.find(line), std::string::npos) << line;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ioswitch::testing
