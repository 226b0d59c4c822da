// A console device in memory: records every write, and fails writes on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/console.h"

namespace ioswitch::testing {

class FakeConsoleDevice : public ConsoleDevice {
 public:
  explicit FakeConsoleDevice(Kind kind = Kind::Other, std::string charset = "UTF-8")
      : kind_(kind), charset_(std::move(charset)) {}

  Kind kind() override {
    ++kind_asked;
    return kind_;
  }
  std::string charset() override { return charset_; }
  int write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return writes.size() <= failing_writes ? fail_with : 0;
  }

  // Everything that was handed to write, failed writes included.
  std::string all() const {
    std::string bytes;
    for (const auto& w : writes) bytes += w;
    return bytes;
  }

  std::vector<std::string> writes;
  int fail_with = 0;                      // the code that the failing writes report
  std::size_t failing_writes = SIZE_MAX;  // how many writes, from the first, report fail_with
  int kind_asked = 0;

 private:
  Kind kind_;
  std::string charset_;
};

}  // namespace ioswitch::testing
