// A name lookup that may not outlast a time limit: the system's resolver has no limit of the
// program's own, so the lookup runs in a thread of its own while the caller waits at most the
// limit. A lookup that passes it is left to finish on its own; it owns all it touches.
#pragma once

#include <functional>

#include "common/time_limit.h"
#include "exchange/transport/resolver.h"

namespace ioswitch {

// Runs `lookup` and gives its result. Without a limit it runs right here, and nothing else
// happens. With one, it runs in a thread of its own, waited for at most the limit: one that
// passes it gives a Lookup that says so (passed_limit). `lookup` must own what it uses, for it
// may run on after this returns. What it raises is raised here; a thread that cannot be
// started raises std::bad_alloc.
Lookup lookup_within(TimeLimit limit, std::function<Lookup()> lookup);

}  // namespace ioswitch
