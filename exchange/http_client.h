// The HTTP client: one GET of a URL text per client, with all settings at their defaults but
// the opt-in read limit.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "exchange/body/encoded_body.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class HttpClient {
 public:
  // read_timeout_ms bounds every wait for reply data (EIdReadTimeout); 0 or negative: no
  // limit. Creating a client readies the sockets support, which may fail.
  explicit HttpClient(Connector& connector, int read_timeout_ms = -1)
      : connector_(connector), read_timeout_ms_(read_timeout_ms) {
    connector_.start();
  }

  // The body of the final reply when its status code is 200; nothing for the other
  // successful replies, whose bodies are read and dropped. Raises the exchange's failure.
  std::optional<EncodedBody> get(TextView url);
  // The status code of the final reply, after get has returned.
  std::int32_t status_code() const { return status_code_; }

 private:
  Connector& connector_;
  int read_timeout_ms_;
  std::int32_t status_code_ = -1;
};

}  // namespace ioswitch
