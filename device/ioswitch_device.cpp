// ioswitch-device: a simulated I/O device for trying ioswitch and scripts without hardware.
// It speaks the output-access interface that ioswitch uses; it imitates no particular
// maker's device.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/answer.h"
#include "device/ioswitch_device.h"
#include "device/serve.h"
#include "device/tls.h"

namespace {

constexpr const char* kPasswordVariable = "IOSWITCH_DEVICE_PASSWORD";

// The usage text; HTTPS is offered where this build has it (not on Windows, whose device
// answers HTTP only).
std::string usage() {
  const bool tls = ioswitch::device::tls_available();
  std::string text =
      "usage: ioswitch-device [--address ADDR] [--port PORT] [--outputs N]\n"
      "                       [--password-file FILE | --password TEXT] [--timeout-ms MS]\n";
  text += tls ? "                       [--answer-delay-ms MS] [--tls [--tls-cert FILE --tls-key FILE]]\n"
              : "                       [--answer-delay-ms MS]\n";
  text +=
      "       ioswitch-device --version | --help\n"
      "\n"
      "Simulates an I/O device with N outputs (default 8, all OFF) that answers\n"
      "  GET /outputaccessN?PW=password&State=ON|OFF|TOGGLE&\n"
      "  --address ADDR     numeric IPv4 or IPv6 address to listen on (default 127.0.0.1)\n"
      "  --port PORT        TCP port (default 0: a free port chosen by the system)\n"
      "  --outputs N        number of outputs, 1 to 1000 (default 8)\n"
      "  --password-file F  require the password held in F (its first line)\n"
      "  --password TEXT    require TEXT; visible to other users in the process list\n";
  text += tls ? "  --timeout-ms MS    time a client has from connecting to send its request, the TLS\n"
                "                     handshake included (default 5000)\n"
              : "  --timeout-ms MS    time a client has from connecting to send its request\n"
                "                     (default 5000)\n";
  text +=
      "  --answer-delay-ms MS  wait MS before each answer, like a slow or hung device\n"
      "                     (default 0)\n";
  if (tls) {
    text +=
        "  --tls              answer HTTPS (TLS 1.2 or newer) instead of HTTP\n"
        "  --tls-cert FILE    with --tls: the certificate (PEM, the chain after it)\n"
        "  --tls-key FILE     with --tls: its key (PEM); without both, a fresh key and a\n"
        "                     self-signed certificate for localhost, 127.0.0.1 and ::1\n";
  }
  text +=
      "Without either password option the password comes from the environment variable\n"
      "IOSWITCH_DEVICE_PASSWORD; when none is set, any password is accepted.\n";
  text += tls ? "Once listening it prints one line \"listening ADDRESS PORT\" on standard output;\n"
                "with --tls the pin of its key follows: \"listening ADDRESS PORT sha256//BASE64\".\n"
              : "Once listening it prints one line \"listening ADDRESS PORT\" on standard output.\n"
                "This build answers HTTP only: it serves no HTTPS (no --tls).\n";
  text +=
      "Each request line is logged to standard error, with the password masked.\n"
      "SIGINT or SIGTERM stops it (on Windows Ctrl+C or Ctrl+Break).\n";
  return text;
}

// The options that take a value; any other option is refused by its name.
constexpr std::string_view kValuedOptions[] = {"--address",    "--port",     "--outputs",
                                               "--timeout-ms", "--password", "--password-file",
                                               "--tls-cert",   "--tls-key",  "--answer-delay-ms"};

struct Settings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  int outputs = 8;
  int timeout_ms = 5000;
  int answer_delay_ms = 0;
  std::optional<std::string> password;
  std::optional<std::string> password_file;
  bool tls = false;
  std::string tls_certificate;
  std::string tls_key;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "ioswitch-device: %s\n%s", why.c_str(), usage().c_str());
  std::exit(2);
}

long number(std::string_view text, long low, long high, std::string_view option) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    fail(std::string(option) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

Settings parse(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(usage().c_str(), stdout);
      std::exit(0);
    }
    if (option == "--version") {
      std::printf("ioswitch-device %s\n", IOSWITCH_VERSION);
      std::exit(0);
    }
    if (option == "--tls") {
      settings.tls = true;
      continue;
    }
    std::string_view value;
    const auto equals = option.find('=');
    const bool value_attached = option.starts_with("--") && equals != std::string_view::npos;
    if (value_attached) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (std::ranges::find(kValuedOptions, option) == std::end(kValuedOptions))
      fail("unknown option " + std::string(option));
    if (!value_attached) {
      if (i + 1 == argc) fail("missing value for " + std::string(option));
      value = argv[++i];
    }
    if (option == "--address") {
      settings.address = value;
    } else if (option == "--port") {
      settings.port = static_cast<std::uint16_t>(number(value, 0, 65535, option));
    } else if (option == "--outputs") {
      settings.outputs = static_cast<int>(number(value, 1, 1000, option));
    } else if (option == "--timeout-ms") {
      settings.timeout_ms = static_cast<int>(number(value, 1, 3600000, option));
    } else if (option == "--answer-delay-ms") {
      settings.answer_delay_ms = static_cast<int>(number(value, 0, 3600000, option));
    } else if (option == "--password") {
      settings.password = value;
    } else if (option == "--password-file") {
      settings.password_file = value;
    } else if (option == "--tls-cert") {
      settings.tls_certificate = value;
    } else if (option == "--tls-key") {
      settings.tls_key = value;
    }
  }
  if (settings.password && settings.password_file) fail("give --password or --password-file, not both");
  if (settings.tls_certificate.empty() != settings.tls_key.empty()) fail("give --tls-cert and --tls-key together");
  if (!settings.tls_certificate.empty() && !settings.tls) fail("--tls-cert and --tls-key need --tls");
  return settings;
}

// The first line of the file, without its line end.
std::string read_password_file(const std::string& path) {
  // The path is UTF-8; each system opens it by its own kind of file name.
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  if (!file) fail("cannot read the password file " + path);
  std::string line;
  std::getline(file, line);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::string password_of(const Settings& settings) {
  if (settings.password_file) return read_password_file(*settings.password_file);
  if (settings.password) return *settings.password;
  const char* from_environment = std::getenv(kPasswordVariable);
  return from_environment ? from_environment : "";
}

}  // namespace

int ioswitch::device::run_device(int argc, char** argv) {
  Settings settings = parse(argc, argv);
  std::string password = password_of(settings);
  try {
    ioswitch::device::catch_stop_requests();
    std::optional<ioswitch::device::TlsLayer> tls;
    if (settings.tls) tls.emplace(settings.tls_certificate, settings.tls_key);
    auto listener = ioswitch::device::listen_on(settings.address, settings.port);
    ioswitch::device::Outputs outputs(settings.outputs);
    const std::string pin = tls ? tls->pin() : "";
    std::printf("listening %s %u%s%s\n", listener.address.c_str(), static_cast<unsigned>(listener.port),
                pin.empty() ? "" : " ", pin.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "ioswitch-device: %d outputs, %s\n", settings.outputs,
                 password.empty() ? "any password accepted" : "password required");
    ioswitch::device::serve(listener, outputs, password, settings.timeout_ms, settings.answer_delay_ms,
                            tls ? &*tls : nullptr);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ioswitch-device: %s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr, "ioswitch-device: stopped\n");
  return 0;
}
