// Standard input, output and error as the program found them at start.
#pragma once

namespace ioswitch {

struct StandardDescriptors {
  bool output_open;
  bool error_open;
};

// Occupies every closed one of the descriptors 0, 1 and 2 with /dev/null, so that nothing the
// program opens later (the connection to the device above all) can take its number and
// receive console output. Returns which of them were open. Call first thing in main.
StandardDescriptors guard_standard_descriptors();

}  // namespace ioswitch
