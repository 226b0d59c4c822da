#include "exchange/reply.h"

#include "common/failures.h"

namespace ioswitch {

// Placeholder until the reply rules land.
Text read_reply(Stream&, Reply&, bool) { throw Exception(u"read_reply: not implemented"); }

}  // namespace ioswitch
