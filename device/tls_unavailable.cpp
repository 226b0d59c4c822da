// The device without TLS (on Windows, or built without OpenSSL's development files): --tls is
// refused.
#include <stdexcept>

#include "device/tls.h"

namespace ioswitch::device {

struct TlsLayer::State {};

bool tls_available() { return false; }

TlsLayer::TlsLayer(const std::string&, const std::string&) {
  throw std::runtime_error("this build has no TLS: it answers HTTP only");
}
TlsLayer::~TlsLayer() = default;
std::string TlsLayer::pin() const { return {}; }
std::optional<Socket> TlsLayer::open(Socket, Clock::time_point, int) { return std::nullopt; }
void TlsLayer::close() {}

}  // namespace ioswitch::device
