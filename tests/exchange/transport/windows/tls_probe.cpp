// Runs start_tls once against a TLS server on 127.0.0.1, for tls_server_test:
//   tls_probe PORT HOST ADDRESS CA_FILE LIMIT_MS PATH PINS
// HOST is the name (ADDRESS 0) or address (ADDRESS 1) the certificate must carry, CA_FILE and
// LIMIT_MS are "-" for none, PINS as IOSWITCH_TLS_PIN takes them or "-". It asks
// for PATH with an HTTP/1.0 GET over the TLS stream and prints "ok", the reply's first line
// and how many bytes the reply had; or the failure's kind and message.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/failures.h"
#include "exchange/transport/key_pins.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "exchange/transport/tls.h"

namespace {

std::string exchange(char** argv) {
  using namespace ioswitch;
  TlsSettings settings;
  settings.host = argv[2];
  settings.host_is_address = std::string(argv[3]) == "1";
  if (std::string(argv[4]) != "-") settings.ca_file = argv[4];
  const TimeLimit limit =
      std::string(argv[5]) == "-" ? kNoTimeLimit : TimeLimit(std::chrono::milliseconds(std::atoi(argv[5])));
  if (std::string(argv[7]) != "-") settings.pins = parse_pins(from_ascii(argv[7])).value();

  SystemResolver resolver;
  SocketConnector connector(resolver);
  connector.start();
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const auto trust = prepare_tls(settings);
  auto stream = start_tls(connector.open({u"127.0.0.1", port, false}), *trust, settings, {.handshake = limit});
  stream->send_all(std::string("GET ") + argv[6] + " HTTP/1.0\r\n\r\n");
  std::string reply;
  char buffer[5000];  // less than a record: a record's text is handed out in parts
  while (const std::size_t size = stream->receive(buffer)) reply.append(buffer, size);
  return "ok " + reply.substr(0, reply.find("\r\n")) + " " + std::to_string(reply.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fputs("usage: tls_probe PORT HOST ADDRESS CA_FILE LIMIT_MS PATH PINS\n", stderr);
    return 2;
  }
  std::string line;
  try {
    line = exchange(argv);
  } catch (const ioswitch::Exception& e) {
    line = ioswitch::to_utf8(e.kind_name()) + ": " + ioswitch::to_utf8(e.message());
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\n", stdout);
  return 0;
}
