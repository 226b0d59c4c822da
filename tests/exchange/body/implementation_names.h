// The names of the implementations a processor runs (conversions_for_this_processor(),
// validations_for_this_processor()), in their order.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ioswitch::testing {

template <class Implementation>
std::vector<std::string> implementation_names(std::span<const Implementation> implementations) {
  std::vector<std::string> names;
  for (const Implementation& implementation : implementations) names.emplace_back(implementation.name);
  return names;
}

}  // namespace ioswitch::testing
