// The trace on standard error (IOSWITCH_TRACE=on): its lines go out as the other lines of
// standard error do, one write each, in the console's character set, ended by CR LF.
#pragma once

#include "cli/console.h"
#include "common/trace.h"

namespace ioswitch {

inline constexpr char16_t kTraceVariable[] = u"IOSWITCH_TRACE";

class StandardErrorTrace final : public TraceSink {
 public:
  // Keeps the device; asks it nothing until the first line.
  explicit StandardErrorTrace(ConsoleDevice& standard_error) : standard_error_(standard_error) {}
  void write_line(TextView line) noexcept override;

 private:
  ConsoleDevice& standard_error_;
};

// The program's first lines: its version, the system and processor it was built for, the way
// bodies are converted on this processor, and the trace's own setting.
void trace_program();

}  // namespace ioswitch
