#include "cli/system_run.h"

#include <chrono>
#include <memory>
#include <thread>

#include "cli/driver.h"
#include "cli/tls_options.h"
#include "exchange/transport/retrying_connector.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"

namespace ioswitch {

int run_on_system_connections(const std::vector<Text>& arguments, const EnvironmentLookup& environment,
                              const std::function<std::string(TextView)>& file_name, ConsoleDevice& standard_output,
                              ConsoleDevice& standard_error, TextView program_name) {
  const ProgramOptions options = read_program_options(environment, standard_error);
  SystemResolver resolver;
  SocketConnector socket_connector(resolver, options.connect_limit);
  // Unset TLS variables leave the plain connections; the TLS library is loaded only where TLS
  // is on, before the first connection.
  const std::unique_ptr<Connector> tls = tls_connector(
      socket_connector, options.tls, {.handshake = options.connect_limit, .read = options.run.read_limit}, file_name);
  RetryingConnector connector(tls ? *tls : socket_connector, options.connect_retries,
                              [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); });
  return run_program(arguments, connector, standard_output, standard_error, program_name, options.run);
}

}  // namespace ioswitch
