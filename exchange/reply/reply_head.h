// The head of a reply: status line, status code and header block.
#pragma once

#include <cstdint>

#include "exchange/reply/input_buffer.h"
#include "exchange/reply/reply.h"

namespace ioswitch {

// The number after the first space, before any "." (HTTP/1.1 200.5 OK gives 200); -1 without one.
std::int32_t status_code_of(TextView status_line);

// The facts that the lines steer: content type and charset, length, transfer coding,
// challenges.
HeadFacts head_facts_of(const HeaderLines& lines);

// Adds a header or trailer line, enforcing kMaxHeaderLines: a head with more fails like an
// over-long line, so that an endless head cannot fill memory.
void add_header_line(Reply& reply, Text line);

// Reads status lines and header blocks until a final reply (interim 1xx replies other
// than 101 are dropped) and derives its head facts.
void read_head(InputBuffer& input, Reply& reply);

}  // namespace ioswitch
