#include "exchange/reply/reply_judging.h"

#include "exchange/reply/authentication.h"

namespace ioswitch {

Judgement judge_reply(const Reply& reply, bool has_user_name) {
  using Body = Judgement::Body;
  const std::int32_t code = reply.status_code;
  if (code == 204 || code == 101) return {Body::NotRead, false};
  if (code == 304) return {Body::NotRead, true};
  if (code >= 300 && code <= 399) return {Body::ReadIfArriving, true};
  if (code >= 200 && code <= 299) return {Body::Read, false};
  // The proxy credentials are always empty.
  if (code == 401) return {Body::Read, !challenge_answerable(reply.www_challenges, has_user_name)};
  if (code == 407) return {Body::Read, !challenge_answerable(reply.proxy_challenges, false)};
  return {Body::Read, true};
}

}  // namespace ioswitch
