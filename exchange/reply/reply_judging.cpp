/*
 * Maps the final status code to three decisions: whether to read the body, whether the reply is a
 * failure, and how many body bytes to keep. The single codes are tested before the ranges that
 * contain them.
 */
#include "exchange/reply/reply_judging.h"

#include <cstdint>

#include "exchange/reply/authentication.h"

namespace ioswitch {

namespace {

Judgement judged(Judgement::Body body, bool fails, std::int32_t code) {
  const bool returned = !fails && code == 200;
  // SIZE_MAX stands for no limit on the kept bytes; 0 still lets the body be read, but keeps none
  // of it.
  return {.body = body, .fails = fails, .returns_body = returned, .kept_bytes = returned ? SIZE_MAX : 0};
}

}  // namespace

Judgement judge_reply(const Reply& reply, bool has_user_name) {
  using Body = Judgement::Body;
  const std::int32_t code = reply.status_code;
  if (code == 204 || code == 101) return judged(Body::NotRead, false, code);
  // Must come before the 3xx test, which would have the body read if it arrives.
  if (code == 304) return judged(Body::NotRead, true, code);
  if (code >= 300 && code <= 399) return judged(Body::ReadIfArriving, true, code);
  if (code >= 200 && code <= 299) return judged(Body::Read, false, code);
  // The proxy credentials are always empty.
  if (code == 401) return judged(Body::Read, !challenge_answerable(reply.head.www_challenges, has_user_name), code);
  if (code == 407) return judged(Body::Read, !challenge_answerable(reply.head.proxy_challenges, false), code);
  return judged(Body::Read, true, code);
}

}  // namespace ioswitch
