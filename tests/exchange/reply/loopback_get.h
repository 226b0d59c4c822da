// One GET through the client against a scripted device on loopback, and what it gave.
#pragma once

#include "common/failures.h"
#include "exchange/body/body_decoder.h"
#include "exchange/http_client.h"
#include "exchange/transport/socket_connector.h"
#include "exchange/transport/system_resolver.h"
#include "tests/support/scripted_device.h"

namespace ioswitch {

namespace device = ioswitch::testing;

// An empty kind means the call returned. After a failure code stays 0, because it is read only
// once get has returned.
struct Result {
  Text text;
  std::int32_t code = 0;
  Text kind;
  Text message;
};

// Resolver, connector and client live only for this call, so the client is already destroyed when
// a test asks the device whether the connection was closed.
inline Result get(device::ScriptedDevice& dev) {
  SystemResolver resolver;
  SocketConnector connector(resolver);
  HttpClient http(connector);
  Result r;
  try {
    if (const auto body = http.get(u"http://127.0.0.1:" + decimal(dev.port()) + u"/outputaccess1?PW=&State=ON&"))
      r.text = decode_text(body->bytes, body->decoding);
    r.code = http.status_code();
  } catch (const Exception& e) {
    r.kind = e.kind_name();
    r.message = e.message();
  }
  return r;
}

}  // namespace ioswitch
