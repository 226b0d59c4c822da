#include "exchange/reply/reply.h"

#include "common/failures.h"
#include "exchange/reply/body_reader.h"
#include "exchange/reply/input_buffer.h"
#include "exchange/reply/reply_head.h"
#include "exchange/reply/reply_judging.h"

namespace ioswitch {

namespace {

// The longest wait for the first body bytes of a redirect reply.
constexpr int kRedirectBodyWaitMs = 5000;
// A failing reply's body is never shown: it is read to its end, but only its start is kept
// (for the failure), so that a device cannot make memory grow without bound with it.
constexpr std::size_t kFailingBodyKept = 64 * 1024;

bool should_read_body(InputBuffer& input, const Reply& reply, Judgement::Body rule) {
  switch (rule) {
    case Judgement::Body::Read: return true;
    case Judgement::Body::NotRead: return false;
    case Judgement::Body::ReadIfArriving:
      // A redirect that announces an empty body has nothing to wait for.
      if (reply.content_length == 0 && !is_chunked(reply)) return false;
      return input.wait_readable(kRedirectBodyWaitMs);
  }
  return false;
}

}  // namespace

bool read_reply(Stream& stream, Reply& reply, bool has_user_name, int read_timeout_ms) {
  InputBuffer input(stream, read_timeout_ms);
  read_head(input, reply);
  const Judgement judgement = judge_reply(reply, has_user_name);
  if (should_read_body(input, reply, judgement.body)) {
    try {
      read_body(input, reply, judgement.fails ? kFailingBodyKept : SIZE_MAX);
    } catch (const EIdConnClosedGracefully&) {
      // The close ends the body of a failing reply; its own failure follows.
      if (!judgement.fails) throw;
    } catch (...) {
      stream.close();
      throw;
    }
  }
  return judgement.fails;
}

}  // namespace ioswitch
