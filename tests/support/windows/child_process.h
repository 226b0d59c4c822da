// Runs the real ioswitch.exe from Windows code, with an exact command-line text, and captures
// what it leaves behind. (A Linux shell would re-quote arguments on their way into Wine.)
#pragma once

#include <windows.h>

#include <string>

namespace ioswitch::testing {

// What the child's standard output is.
enum class ChildOutput {
  Pipe,      // a pipe read to its end
  File,      // a fresh temporary file, read after the child has ended
  Nul,       // the NUL device: a character device that takes every byte
  NoHandle,  // no valid handle at all
  GonePipe,  // a pipe whose reader has gone before the child starts
};

struct ChildRun {
  std::string out;       // bytes on standard output (Pipe and File only)
  std::string err;       // bytes on standard error (a pipe)
  int exit_status = -1;  // -1 when the child had to be ended after 60 s
};

// The program's path, quoted, as a command line begins with it.
std::u16string quoted_program();

// Starts IOSWITCH_BINARY with exactly this command-line text (program name included).
ChildRun run_command_line(const std::u16string& command_line, ChildOutput output = ChildOutput::Pipe);
// Starts the program that the command line's first word names, found as the system finds it
// (cmd.exe, for one), with this command-line text.
ChildRun run_system_command_line(const std::u16string& command_line, ChildOutput output = ChildOutput::Pipe);
// IOSWITCH_BINARY as a Windows path.
std::u16string program_path();
// A path of this build as a Windows path: Wine shows the Linux root as Z:.
std::u16string windows_path(const std::string& built);
// The same with the quoted program followed by the arguments, each after one blank.
ChildRun run_arguments(const std::u16string& arguments, ChildOutput output = ChildOutput::Pipe);

// Starts the application (nullptr: the program that the command line's first word names, found
// as the system finds it) with this command-line text, standard input NUL and these output
// handles, which must be inheritable; returns the process's handle.
HANDLE start_child(const std::u16string* application, const std::u16string& command_line, HANDLE out, HANDLE err);

// The error number that WriteFile gives on a pipe whose reader has gone, on this system.
unsigned long gone_pipe_write_error();

}  // namespace ioswitch::testing
