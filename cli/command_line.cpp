#include "cli/command_line.h"

namespace ioswitch {

namespace {

bool is_separator(char16_t c) { return c >= 1 && c <= 32; }

// Skips separators and pairs of double quotes; returns where the next argument begins.
std::size_t next_argument(TextView text, std::size_t at) {
  for (;;) {
    while (at < text.size() && is_separator(text[at])) ++at;
    if (at + 1 < text.size() && text[at] == u'"' && text[at + 1] == u'"') {
      at += 2;
      continue;
    }
    return at;
  }
}

}  // namespace

std::vector<Text> command_line_arguments(TextView command_line) {
  std::vector<Text> arguments;
  std::size_t at = next_argument(command_line, 0);
  bool program_name = true;
  while (at < command_line.size()) {
    Text argument;
    bool quoted = false;
    for (; at < command_line.size(); ++at) {
      const char16_t c = command_line[at];
      if (c == u'"') {
        quoted = !quoted;
      } else if (!quoted && is_separator(c)) {
        break;
      } else {
        argument.push_back(c);
      }
    }
    // Only a lone quote at the very end can leave an argument empty.
    if (!argument.empty()) {
      if (!program_name) arguments.push_back(std::move(argument));
      program_name = false;
    }
    at = next_argument(command_line, at);
  }
  return arguments;
}

}  // namespace ioswitch
