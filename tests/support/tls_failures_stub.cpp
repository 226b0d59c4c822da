// Stands in for the shared report messages of the TLS steps while the Windows TLS stream is
// tested on its own: the message is the step's number and its detail.
#include "common/failures.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

void raise_tls_failure(TlsFailure failure, std::u16string_view detail) {
  throw ETLSError(decimal(static_cast<int>(failure)) + u" " + Text(detail));
}

std::string pin_text(const KeyPin& pin) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text = "sha256//";
  for (std::size_t i = 0; i < pin.size(); i += 3) {
    const unsigned value =
        pin[i] << 16 | (i + 1 < pin.size() ? pin[i + 1] << 8 : 0) | (i + 2 < pin.size() ? pin[i + 2] : 0);
    text += kDigits[value >> 18 & 63];
    text += kDigits[value >> 12 & 63];
    text += i + 1 < pin.size() ? kDigits[value >> 6 & 63] : '=';
    text += i + 2 < pin.size() ? kDigits[value & 63] : '=';
  }
  return text;
}

}  // namespace ioswitch
