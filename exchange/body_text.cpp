#include "exchange/body_text.h"

namespace ioswitch {

// Placeholder until the decoding rules land: byte per character.
Text body_text(Reply& reply) { return from_latin1(reply.body); }

}  // namespace ioswitch
