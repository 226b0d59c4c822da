// The HTTP client: one GET of a URL text per client, with all settings at their defaults.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

class HttpClient {
 public:
  explicit HttpClient(Connector& connector) : connector_(connector) {}

  // Returns the body of the final reply as text, or raises the exchange's failure.
  Text get(TextView url);
  // The status code of the final reply, after get has returned.
  std::int32_t status_code() const { return status_code_; }

 private:
  Connector& connector_;
  std::int32_t status_code_ = -1;
};

}  // namespace ioswitch
