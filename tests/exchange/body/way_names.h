// The names of the ways a processor runs (widenings(), validations()), in their order.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ioswitch::testing {

template <class Way>
std::vector<std::string> way_names(std::span<const Way> ways) {
  std::vector<std::string> names;
  for (const Way& way : ways) names.emplace_back(way.name);
  return names;
}

}  // namespace ioswitch::testing
