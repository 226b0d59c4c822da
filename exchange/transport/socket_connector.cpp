#include "exchange/transport/socket_connector.h"

#include <memory>
#include <utility>

#include "common/failures.h"
#include "common/ip_address.h"
#include "common/trace.h"
#include "exchange/transport/socket_calls.h"
#include "exchange/transport/socket_stream.h"

namespace ioswitch {

namespace {

// Owns the socket until the connection stands, so every failure releases it.
class OwnedSocket {
 public:
  explicit OwnedSocket(SocketHandle socket) : socket_(socket) {}
  ~OwnedSocket() {
    if (owned_) close_socket(socket_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;

  SocketHandle get() const { return socket_; }
  SocketHandle release() {
    owned_ = false;
    return socket_;
  }

 private:
  SocketHandle socket_;
  bool owned_ = true;
};

// The address found for the host and how long finding it took.
[[gnu::cold]] void trace_lookup(const Endpoint& endpoint, const HostAddress& address, std::int64_t started) {
  const Text found = address_text(address.ipv6, address.bytes.data());
  if (endpoint.ipv6 ? ipv6_address(endpoint.host).has_value() : ipv4_address(endpoint.host).has_value()) {
    trace(u"Adresse " + found + u", ohne Namensaufl\u00F6sung");
    return;
  }
  trace(u"Namensaufl\u00F6sung: \"" + endpoint.host + u"\" ergab " + found +
        u" (die erste Adresse der Familie, sie wird benutzt) nach " + decimal(trace_milliseconds() - started) + u" ms");
}

}  // namespace

void SocketConnector::start() { start_sockets(); }

std::unique_ptr<Stream> SocketConnector::open(const Endpoint& endpoint) {
  OwnedSocket socket(open_socket(endpoint.ipv6));

  // The steps up to the bind change nothing on a fresh socket; each is kept because it can
  // fail with its own socket error, which is then the report.
  // The socket's type is read and never used: reading it can fail.
  read_option(socket.get(), kTypeOption);
  // Nagle stays on: the option is read, and cleared should it be set; either can fail.
  if (read_option(socket.get(), kNoDelayOption) != 0) set_option(socket.get(), kNoDelayOption, 0);
  // Address reuse is off already; turning it off can fail.
  set_option(socket.get(), kReuseAddressOption, 0);
  // The wildcard address of the family and port 0: the system chooses the local port. Every
  // failure of the bind is reported alike, without its number.
  if (!bind_socket(socket.get(), HostAddress{.ipv6 = endpoint.ipv6}, 0)) throw EIdCouldNotBindSocket(kCouldNotBind);

  const std::int64_t lookup_started = trace_milliseconds();
  const HostAddress device = host_address(endpoint, resolver_);
  if (tracing()) trace_lookup(endpoint, device, lookup_started);
  if (tracing())
    trace_made([&] {
      return u"Verbindung zu " + address_text(device.ipv6, device.bytes.data()) + u" Port " + decimal(endpoint.port) +
             u" ...";
    });
  const std::int64_t connect_started = trace_milliseconds();
  if (!connect_socket(socket.get(), device, endpoint.port, connect_limit_)) throw EIdConnectTimeout(kConnectTimeout);
  if (tracing())
    trace_made([&] { return u"Verbunden nach " + decimal(trace_milliseconds() - connect_started) + u" ms"; });
  // The local and the peer address are asked for, never used: asking can fail, as when the
  // device has already reset the connection.
  read_addresses(socket.get());
  return std::make_unique<SocketStream>(socket.release());
}

}  // namespace ioswitch
