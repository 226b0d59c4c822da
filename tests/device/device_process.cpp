#include "tests/device/device_process.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace ioswitch::testing {

void DeviceProcess::take_ready_line(std::string line) {
  ready_line_ = std::move(line);
  // "listening ADDRESS PORT", and the pin of its key with --tls.
  std::istringstream words(ready_line_);
  std::string word, address;
  unsigned port = 0;
  if (words >> word >> address >> port) port_ = static_cast<std::uint16_t>(port);
}

std::string DeviceProcess::log() const {
  std::ifstream file(log_path_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace ioswitch::testing
