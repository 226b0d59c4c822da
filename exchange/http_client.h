// The HTTP client: one GET of a URL text per client, with all settings at their defaults.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "exchange/transport.h"

namespace ioswitch {

class TIdHTTP {
 public:
  explicit TIdHTTP(Connector& connector) : connector_(connector) {}

  // Returns the body of the final reply as text, or raises the exchange's failure.
  Text Get(TextView url);
  // The status code of the final reply, after Get has returned.
  std::int32_t ResponseCode() const { return response_code_; }

 private:
  Connector& connector_;
  std::int32_t response_code_ = -1;
};

}  // namespace ioswitch
