#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/driver.h"
#include "cli/posix/descriptor_device.h"
#include "cli/posix/locale_text.h"
#include "cli/posix/standard_descriptors.h"
#include "cli/system_run.h"
#include "cli/text_encoder.h"

namespace {

// The program's file name without its directories, for the last-resort report, as bytes in
// `path`.
std::string_view program_file_bytes(const char* argv0, std::span<char> path) {
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  std::string_view name = n > 0 ? std::string_view(path.data(), static_cast<std::size_t>(n))
                                : std::string_view(argv0 != nullptr ? argv0 : "");
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name;
}

ioswitch::Text program_file_name(const char* argv0) {
  char path[4096];
  return ioswitch::decode_bytes(program_file_bytes(argv0, path), ioswitch::locale_charset());
}

// An environment variable's value in the locale's character set; nothing when it is unset.
std::optional<ioswitch::Text> environment_value(ioswitch::TextView variable) {
  const char* value = std::getenv(ioswitch::to_utf8(variable).c_str());
  if (value == nullptr) return std::nullopt;
  return ioswitch::decode_bytes(value, ioswitch::locale_charset());
}

// The program's name for the last-resort report, as its bytes, each the character of its code:
// read without memory of its own, into `units`.
ioswitch::TextView program_name_units(const char* argv0, std::span<char16_t> units) {
  char path[4096];
  const std::string_view bytes = program_file_bytes(argv0, path);
  const std::size_t length = std::min(bytes.size(), units.size());
  std::transform(bytes.begin(), bytes.begin() + length, units.begin(),
                 [](char c) { return static_cast<unsigned char>(c); });
  return {units.data(), length};
}

// What the last-resort report needs where the runtime ends the program itself.
const char* program_argv0 = nullptr;
bool standard_error_open = false;

// Where the runtime ends the program itself (it cannot even make room for an object to raise
// when memory is that short), the last-resort report still goes out, and the status is 1.
[[noreturn]] void report_and_end() {
  ioswitch::DescriptorDevice standard_error(STDERR_FILENO, standard_error_open);
  char16_t name[256];
  std::_Exit(ioswitch::report_escaped_as_ascii(standard_error, program_name_units(program_argv0, name)));
}

}  // namespace

int main(int argc, char** argv) {
  const ioswitch::StandardDescriptors standard = ioswitch::guard_standard_descriptors();
  // A reader that has gone away, or a file grown to the size limit (ulimit -f), is a failed
  // write to report (EPIPE, EFBIG), not a reason to die silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  ioswitch::DescriptorDevice standard_output(STDOUT_FILENO, standard.output_open);
  ioswitch::DescriptorDevice standard_error(STDERR_FILENO, standard.error_open);
  program_argv0 = argc > 0 ? argv[0] : nullptr;
  standard_error_open = standard.error_open;
  std::set_terminate(report_and_end);
  try {
    const auto arguments = ioswitch::decode_arguments(argc, argv, ioswitch::locale_charset());
    // File names are bytes in the locale's character set.
    const auto file_name = [](ioswitch::TextView name) {
      std::string bytes;
      ioswitch::TextEncoder(ioswitch::locale_charset()).append(name, bytes);
      return bytes;
    };
    return ioswitch::run_on_system_connections(arguments, environment_value, file_name, standard_output, standard_error,
                                               program_file_name(program_argv0));
  } catch (...) {
    // Memory ran out before the run began.
    char16_t name[256];
    return ioswitch::report_escaped(standard_error, program_name_units(program_argv0, name));
  }
}
