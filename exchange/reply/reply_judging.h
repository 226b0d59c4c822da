// What the status code of the final reply means for its body and its outcome.
#pragma once

#include <cstddef>

#include "exchange/reply/reply.h"

namespace ioswitch {

struct Judgement {
  enum class Body { Read, NotRead, ReadIfArriving };
  Body body = Body::NotRead;
  bool fails = false;  // EIdHTTPProtocolException once the body is read
  // Only the body of a 200 is returned (and printed), and only it is kept. Every other body
  // is read to its end through the input buffer, so that a body never shown costs no memory.
  bool returns_body = false;
  std::size_t kept_bytes = 0;
};

// Raises EIdInvalidAlgorithm (before any body is read) for an unsupported Digest challenge.
Judgement judge_reply(const Reply& reply, bool has_user_name);

}  // namespace ioswitch
