// Runs the real ioswitch binary in a child process and captures what it leaves behind.
#pragma once

#include <string>
#include <vector>

namespace ioswitch::testing {

// What the child's standard output is.
enum class StdoutMode {
  Pipe,        // a pipe read to its end
  File,        // a regular file, read after the child has ended (see stdout_path)
  DevFull,     // /dev/full: a character device whose every write fails with ENOSPC
  Closed,      // no descriptor 1 at all
  BrokenPipe,  // a pipe whose reader has gone before the child starts
  // A regular file as with File, under a file-size limit of kFileSizeLimit bytes (ulimit -f).
  SizeLimitedFile,
  // A pipe whose write end is non-blocking and whose reader waits until the pipe is full
  // before it reads on: the child's writes meet a full pipe (EAGAIN).
  SlowNonBlockingPipe,
};

inline constexpr long kFileSizeLimit = 8192;

struct ProgramRun {
  std::string out;       // bytes on standard output (the pipes with a reader and the files)
  std::string err;       // bytes on standard error
  int exit_status = -1;  // -1 when the child did not exit by itself
  int signal = 0;        // the signal that ended the child, if one did
};

// The command line that starts `program` with `arguments`: in a cross build the emulator
// (qemu-user, IOSWITCH_TEST_EMULATOR) comes first, so that every program a test starts runs
// as the test programs themselves do; natively the program alone.
std::vector<std::string> command_for(const std::string& program, const std::vector<std::string>& arguments = {});
// Whether the programs run under an emulator: limits set on a child (ChildLimits) then bound
// the emulator rather than the program.
bool programs_are_emulated();

// A fixed, small environment so that runs do not depend on the caller's locale.
std::vector<std::string> default_environment();

// A limit on the child's address space in bytes, set before it starts (0: none).
struct ChildLimits {
  unsigned long long address_space = 0;
};

// Runs IOSWITCH_BINARY with the arguments (argv[0] is added) and the environment; standard
// input is /dev/null, standard error a pipe unless it is to be closed. Gives up (and kills
// the child) after 60 s. With StdoutMode::File the file is a fresh temporary one, or the new
// file stdout_path when given (for a file on a chosen file system); it is removed afterwards.
ProgramRun run_binary(const std::vector<std::string>& arguments, StdoutMode mode = StdoutMode::Pipe,
                      const std::vector<std::string>& environment = default_environment(), bool stderr_closed = false,
                      const std::string& stdout_path = "", ChildLimits limits = {});

}  // namespace ioswitch::testing
