#include "cli/split.h"

namespace ioswitch {

std::vector<Text> split(TextView seperator, TextView DataString) {
  std::vector<Text> SplitData;
  if (!seperator.empty()) {
    for (auto p = DataString.find(seperator); p != TextView::npos; p = DataString.find(seperator)) {
      SplitData.emplace_back(DataString.substr(0, p));
      DataString.remove_prefix(p + seperator.size());
    }
  }
  SplitData.emplace_back(DataString);
  return SplitData;
}

}  // namespace ioswitch
