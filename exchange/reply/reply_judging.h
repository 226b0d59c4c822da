// What the status code of the final reply means for its body and its outcome.
#pragma once

#include <cstddef>

#include "exchange/reply/reply.h"

namespace ioswitch {

struct Judgement {
  enum class Body { Read, NotRead, ReadIfArriving };
  Body body = Body::NotRead;
  bool fails = false;  // EIdHTTPProtocolException once the body is read
  // Only the body of a 200 is returned (and printed). Every other body is read to its end
  // through the input buffer, but kept only as far as needed: a failing reply's start for
  // its failure, nothing of the rest, so that a body never shown costs no memory.
  bool returns_body = false;
  std::size_t kept_bytes = 0;
};

// A failing reply's body is kept up to this many bytes.
inline constexpr std::size_t kFailingBodyKept = 64 * 1024;

// Raises EIdInvalidAlgorithm (before any body is read) for an unsupported Digest challenge.
Judgement judge_reply(const Reply& reply, bool has_user_name);

}  // namespace ioswitch
