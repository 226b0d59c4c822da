#include "cli/driver.h"

#include "common/failures.h"
#include "exchange/http_client.h"

namespace ioswitch {

Text run_driver(const std::vector<Text>&, Connector&) { return u"not implemented\r\n"; }

}  // namespace ioswitch
