// Reading and judging the device's reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/reply/header_fields.h"
#include "exchange/transport/transport.h"

namespace ioswitch {

// What the client holds of the final reply.
struct Reply {
  Text status_line;
  std::int32_t status_code = -1;
  HeaderLines header_lines;
  Text media_type;
  Text charset;
  std::optional<std::int64_t> content_length;
  Text transfer_coding;
  Text content_coding;
  Text connection;
  Text location;
  std::vector<Text> www_challenges;
  std::vector<Text> proxy_challenges;
  std::string body;
};

// Reads the final reply from the stream, judges its status code and reads its body as the
// judgement says. Returns whether the status code fails the exchange; raises the failures
// of reading. `reply` holds what was read so far in either case. `has_user_name`: the URL
// carried user information. `read_timeout_ms` bounds every wait for reply data (0 or negative:
// no limit); the wait before a redirect's body keeps its own bound.
bool read_reply(Stream& stream, Reply& reply, bool has_user_name, int read_timeout_ms = -1);

}  // namespace ioswitch
