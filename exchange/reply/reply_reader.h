// Reading the final reply: its head, its judgement, its body as the judgement says.
#pragma once

#include "exchange/reply/input_buffer.h"
#include "exchange/reply/reply.h"
#include "exchange/reply/reply_judging.h"

namespace ioswitch {

// Reads the final reply from the input, judges its status code and reads its body as the
// judgement says, keeping Judgement::kept_bytes of it. Returns the judgement; raises the
// failures of reading (the judgement's own failure is the caller's to raise). `reply` holds
// what was read so far in either case. `has_user_name`: the URL carried user information.
// The input's read limit bounds every wait for reply data; the wait before a redirect's body
// keeps its own bound.
Judgement read_reply(InputBuffer& input, Reply& reply, bool has_user_name);

}  // namespace ioswitch
