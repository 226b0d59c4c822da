// The device's final reply, as read from the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/message/body_bytes.h"
#include "exchange/message/header_fields.h"

namespace ioswitch {

// The facts that the header lines steer, derived from them once.
struct HeadFacts {
  Text media_type;
  Text charset;
  std::optional<std::int64_t> content_length;
  Text transfer_coding;
  std::vector<Text> www_challenges;
  std::vector<Text> proxy_challenges;
};

// Plain data: what was read of the final reply.
struct Reply {
  Text status_line;
  std::int32_t status_code = -1;
  HeaderLines header_lines;  // the head's lines, then the trailer lines of a chunked body
  HeadFacts head;            // from the head's lines
  BodyBytes body;            // the bytes kept of the body (see Judgement::kept_bytes)
};

}  // namespace ioswitch
