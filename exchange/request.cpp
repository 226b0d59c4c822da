#include "exchange/request.h"

#include "common/failures.h"

namespace ioswitch {

// Placeholder until the request rules land.
Text request_target(const Url&) { throw Exception(u"request_target: not implemented"); }
Text host_header_value(const Url&) { throw Exception(u"host_header_value: not implemented"); }
std::string compose_request(const Url&) { throw Exception(u"compose_request: not implemented"); }

}  // namespace ioswitch
