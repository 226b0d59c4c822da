// What the status code of the final reply means for its body and its outcome.
#pragma once

#include "exchange/reply/reply.h"

namespace ioswitch {

struct Judgement {
  enum class Body { Read, NotRead, ReadIfArriving };
  Body body;
  bool fails;  // EIdHTTPProtocolException once the body is read
};

// Raises EIdInvalidAlgorithm (before any body is read) for an unsupported Digest challenge.
Judgement judge_reply(const Reply& reply, bool has_user_name);

}  // namespace ioswitch
