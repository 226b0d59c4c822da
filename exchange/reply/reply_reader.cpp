#include "exchange/reply/reply_reader.h"

#include "common/failures.h"
#include "common/trace.h"
#include "exchange/reply/body_reader.h"
#include "exchange/reply/reply_head.h"

namespace ioswitch {

namespace {

// The longest wait for the first body bytes of a redirect reply.
constexpr std::chrono::milliseconds kRedirectBodyWait{5000};

bool should_read_body(InputBuffer& input, const Reply& reply, Judgement::Body rule) {
  switch (rule) {
    case Judgement::Body::Read: return true;
    case Judgement::Body::NotRead: return false;
    case Judgement::Body::ReadIfArriving:
      // A redirect that announces an empty body has nothing to wait for.
      if (reply.head.content_length == 0 && !is_chunked(reply)) return false;
      return input.wait_readable(kRedirectBodyWait);
  }
  return false;
}

}  // namespace

Judgement read_reply(InputBuffer& input, Reply& reply, bool has_user_name) {
  read_head(input, reply);
  const Judgement judgement = judge_reply(reply, has_user_name);
  const bool reads_body = should_read_body(input, reply, judgement.body);
  if (!reads_body && tracing()) trace(u"Rumpf: nicht gelesen");
  if (reads_body) {
    try {
      read_body(input, reply, judgement.kept_bytes);
    } catch (const EIdConnClosedGracefully&) {
      // The close ends the body of a failing reply; its own failure follows.
      if (!judgement.fails) throw;
    }
  }
  return judgement;
}

}  // namespace ioswitch
