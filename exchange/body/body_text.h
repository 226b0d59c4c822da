// Turning a delimited reply body into text. Never raises.
#pragma once

#include "exchange/reply/reply.h"

namespace ioswitch {

// May change the reply's charset and header lines (HTML META, XML declaration).
Text body_text(Reply& reply);

}  // namespace ioswitch
