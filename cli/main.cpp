/*
 * Prints what one driver run over a socket connector returns, encoded as UTF-8.
 */
#include <cstdio>

#include "cli/driver.h"
#include "exchange/socket_connector.h"

int main() {
  ioswitch::SocketConnector connector;
  const auto text = ioswitch::to_utf8(ioswitch::run_driver({}, connector));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
