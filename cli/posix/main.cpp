#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/driver.h"
#include "cli/environment.h"
#include "cli/posix/descriptor_device.h"
#include "cli/posix/locale_text.h"
#include "cli/posix/standard_descriptors.h"
#include "cli/text_encoder.h"
#include "cli/tls_options.h"
#include "exchange/transport/retrying_connector.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"

namespace {

// The program's file name without its directories, for the last-resort report.
ioswitch::Text program_file_name(const char* argv0) {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv0 ? argv0 : "");
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return ioswitch::decode_bytes(name, ioswitch::locale_charset());
}

// An environment variable's value in the locale's character set; nothing when it is unset.
std::optional<ioswitch::Text> environment_value(ioswitch::TextView variable) {
  const char* value = std::getenv(ioswitch::to_utf8(variable).c_str());
  if (value == nullptr) return std::nullopt;
  return ioswitch::decode_bytes(value, ioswitch::locale_charset());
}

}  // namespace

int main(int argc, char** argv) {
  const ioswitch::StandardDescriptors standard = ioswitch::guard_standard_descriptors();
  // A reader that has gone away, or a file grown to the size limit (ulimit -f), is a failed
  // write to report (EPIPE, EFBIG), not a reason to die silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const auto arguments = ioswitch::decode_arguments(argc, argv, ioswitch::locale_charset());
  ioswitch::DescriptorDevice standard_output(STDOUT_FILENO, standard.output_open);
  ioswitch::DescriptorDevice standard_error(STDERR_FILENO, standard.error_open);
  const ioswitch::ProgramOptions options = ioswitch::read_program_options(environment_value, standard_error);
  ioswitch::SystemResolver resolver;
  ioswitch::SocketConnector socket_connector(resolver, options.connect_limit);
  // Unset TLS variables leave the plain connections; OpenSSL is loaded only for a handshake.
  const std::unique_ptr<ioswitch::Connector> tls =
      ioswitch::tls_connector(socket_connector, options.tls, options.connect_limit, [](ioswitch::TextView name) {
        std::string bytes;
        ioswitch::TextEncoder(ioswitch::locale_charset()).append(name, bytes);
        return bytes;
      });
  ioswitch::RetryingConnector connector(tls ? *tls : socket_connector, options.connect_retries,
                                        [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); });
  return ioswitch::run_program(arguments, connector, standard_output, standard_error,
                               program_file_name(argc > 0 ? argv[0] : nullptr), options.run);
}
