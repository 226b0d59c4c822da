#include "cli/system_run.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "cli/driver.h"
#include "cli/tls_options.h"
#include "cli/trace_output.h"
#include "common/trace.h"
#include "exchange/transport/retrying_connector.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "exchange/transport/tls_connector.h"

namespace ioswitch {

namespace {

// The connector for the run's connections over `plain`: nothing when TLS is off and nothing
// is refused (the plain connections, as ever), TLS over `plain` within `limits` (the connect
// limit for the whole handshake, the read limit for each wait), or one that refuses every
// connection. `file_name` turns the CA file's name into the form the system's file functions
// take.
std::unique_ptr<Connector> tls_connector(Connector& plain, const TlsOptions& tls, TlsLimits limits,
                                         const std::function<std::string(TextView)>& file_name) {
  if (tls.refusal) return std::make_unique<RefusingTlsConnector>(*tls.refusal);
  if (!tls.on) return nullptr;
  TlsSettings settings;
  settings.pins = tls.pins;
  if (!tls.ca_file.empty()) settings.ca_file = file_name(tls.ca_file);
  return std::make_unique<TlsConnector>(plain, std::move(settings), limits);
}

}  // namespace

int run_on_system_connections(const std::vector<Text>& arguments, const EnvironmentLookup& environment,
                              const std::function<std::string(TextView)>& file_name, ConsoleDevice& standard_output,
                              ConsoleDevice& standard_error, TextView program_name) {
  // The trace is off unless asked for: then no line is made and nothing more is written.
  StandardErrorTrace trace_output(standard_error);
  const TraceScope trace_scope(read_trace_setting(environment, standard_error) ? &trace_output : nullptr);
  if (tracing()) trace_program();
  const ProgramOptions options = read_program_options(environment, standard_error);
  // The connect limit bounds the name lookup on its own too, as it bounds the handshake.
  SystemResolver resolver(options.connect_limit);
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
