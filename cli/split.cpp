/*
 * Cuts by searching the shrinking rest of the text again after each separator.
 */
#include "cli/split.h"

namespace ioswitch {

std::vector<Text> split(TextView separator, TextView text) {
  std::vector<Text> pieces;
  if (!separator.empty()) {
    for (auto p = text.find(separator); p != TextView::npos; p = text.find(separator)) {
      pieces.emplace_back(text.substr(0, p));
      text.remove_prefix(p + separator.size());
    }
  }
  // What follows the last separator, even if empty: "a," split at "," gives "a" and "".
  pieces.emplace_back(text);
  return pieces;
}

}  // namespace ioswitch
