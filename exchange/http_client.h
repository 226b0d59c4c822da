// The HTTP client: one GET of a URL text per client, with all settings at their defaults but
// the opt-in read limit.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "common/time_limit.h"
#include "exchange/body/encoded_body.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class HttpClient {
 public:
  // read_limit bounds every wait for reply data (EIdReadTimeout). Creating a client readies
  // the sockets support, which may fail.
  explicit HttpClient(Connector& connector, TimeLimit read_limit = kNoTimeLimit)
      : connector_(connector), read_limit_(read_limit) {
    connector_.start();
  }

  // The body of the final reply when its status code is 200; nothing for the other
  // successful replies, whose bodies are read and dropped. Raises the exchange's failure.
  std::optional<EncodedBody> get(TextView url);
  // The status code of the final reply, after get has returned.
  std::int32_t status_code() const { return status_code_; }
  // Whether the request has begun to go out: from then on the device may have acted on it,
  // whatever fails later.
  bool request_begun() const { return request_begun_; }

 private:
  Connector& connector_;
  TimeLimit read_limit_;
  std::int32_t status_code_ = -1;
  bool request_begun_ = false;
};

}  // namespace ioswitch
