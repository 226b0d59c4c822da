// The simulated device over HTTPS (--tls): the pin on its "listening" line is the one ioswitch
// finds, its pages and its log are those of the clear, and a certificate of one's own serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/posix/run_program.h"
#include "tests/tools/device_process.h"

namespace ioswitch::testing {
namespace {

ProgramRun switch_over(const DeviceProcess& device, const std::vector<std::string>& variables, const std::string& state,
                       const std::string& host = "127.0.0.1") {
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), variables.begin(), variables.end());
  return run_binary({"ip=" + host, "port=" + std::to_string(device.port()), "output=2", "state=" + state, "pwd=Geheim"},
                    StdoutMode::Pipe, environment);
}

std::string pin_of(const DeviceProcess& device) {
  const std::smatch found = [&] {
    std::smatch match;
    // A SHA-256 digest is 32 bytes, so its base64 form is 43 characters and one "=". The match
    // keeps iterators into the ready line, not a copy, so that string must outlive it.
    static const std::regex line(R"(listening 127\.0\.0\.1 [0-9]+ (sha256//[A-Za-z0-9+/]{43}=))");
    std::regex_match(device.ready_line(), match, line);
    return match;
  }();
  if (found.empty()) throw std::runtime_error("no pin on: " + device.ready_line());
  return found[1].str();
}

// The log without the clients' ports, which differ between runs.
std::string requests_in(const std::string& log) {
  return std::regex_replace(log, std::regex(R"(127\.0\.0\.1:[0-9]+ )"), "");
}

TEST(DeviceOverTls, PagesAndLogAsInTheClearWithThePinItPrints) {
  DeviceProcess clear({}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  DeviceProcess tls({"--tls"}, {"IOSWITCH_DEVICE_PASSWORD=Geheim"});
  const std::string pin = pin_of(tls);
  // Each device carries its output state from one run to the next, so both must get the same
  // sequence for their pages to agree.
  for (const std::string state : {"on", "toggle", "off"}) {
    const ProgramRun expected = switch_over(clear, {}, state);
    const ProgramRun run = switch_over(tls, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + pin}, state);
    // Without this check, two runs failing alike would pass as equal.
    EXPECT_NE(expected.out.find("<li>Output 2:"), std::string::npos) << expected.out;
    EXPECT_EQ(run.out, expected.out) << state;
    EXPECT_EQ(run.err, "") << state;
    EXPECT_EQ(run.exit_status, 0) << state;
  }
  EXPECT_EQ(requests_in(tls.log()), requests_in(clear.log()));
  // Another device's key is refused, and the report shows this one's pin.
  DeviceProcess other({"--tls"});
  const ProgramRun refused = switch_over(other, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_PIN=" + pin}, "on");
  EXPECT_EQ(refused.out,
            "ETLSError: TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + pin_of(other) + "\r\n");
}

TEST(DeviceOverTls, ServesACertificateOfOnesOwn) {
  char pattern[] = "/tmp/ioswitch-device-tls-XXXXXX";
  // mkdtemp replaces the X's in place, hence the writable array, copied only afterwards.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Works out the expected pin independently: SHA-256 over the DER public key, in base64.
  ASSERT_EQ(std::system(("cd " + dir +
                         " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                         "-subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null && "
                         "openssl pkey -in key.pem -pubout -outform der | openssl dgst -sha256 -binary | base64 "
                         "> pin")
                            .c_str()),
            0);
  std::ifstream pin_file(dir + "/pin");
  std::string pin;
  pin_file >> pin;
  {
    // The inner scope ends the device's lifetime before its certificate directory is removed.
    DeviceProcess device({"--tls", "--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
    EXPECT_EQ(pin_of(device), "sha256//" + pin);
    // The host is "localhost" because the certificate names only that, not 127.0.0.1.
    const ProgramRun run =
        switch_over(device, {"IOSWITCH_TLS=on", "IOSWITCH_TLS_CA_FILE=" + dir + "/cert.pem"}, "on", "localhost");
    EXPECT_NE(run.out.find("<p>Output 2 is ON.</p>"), std::string::npos) << run.out;
    EXPECT_EQ(run.exit_status, 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ioswitch::testing
