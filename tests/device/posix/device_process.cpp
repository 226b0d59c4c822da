/*
 * Runs the device as a child process in two ways. DeviceProcess keeps it listening in the
 * background: the constructor spawns it with standard output on a pipe and standard error in a log
 * file, waits for the ready line, and the destructor kills it and removes the log. run_device()
 * instead waits for the child to end and returns both outputs. Both build their argument and
 * environment arrays with the same helpers, and status_ records the one time the background child
 * is reaped.
 */
#include "tests/device/device_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/posix/run_program.h"

extern char** environ;

namespace ioswitch::testing {

namespace {

constexpr int kWaitLimitMs = 10000;

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  // The test's own password variable is dropped, so the device sees one just when `extra` brings
  // it.
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "IOSWITCH_DEVICE_PASSWORD=", 25) != 0) entries.emplace_back(*entry);
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// The result points into `texts`, which must outlive it and stay unchanged; the null at the end is
// what posix_spawn needs to find the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads byte by byte so that nothing after the line end is consumed. It returns what it has so far
// at end of file, after 10 s without a byte, or at 200 characters.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (line.size() < 200) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kWaitLimitMs) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

pid_t pid_of(std::uintptr_t process) { return static_cast<pid_t>(process); }

// As a shell reports it: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int status_of_ended(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

DeviceProcess::DeviceProcess(std::vector<std::string> options, std::vector<std::string> environment) {
  char log_template[] = "/tmp/ioswitch-device-log-XXXXXX";
  int log_fd = ::mkstemp(log_template);
  // mkstemp has replaced the X's in place by now, so this is the real name.
  log_path_ = log_template;
  int out[2];
  if (log_fd < 0 || ::pipe(out) != 0) throw std::runtime_error("cannot prepare the device's output");

  std::vector<std::string> arguments = kDeviceListenArguments;
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments = command_for(IOSWITCH_DEVICE_BINARY, arguments);
  auto argv = pointers(arguments);
  auto env_texts = child_environment(environment);
  auto envp = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(log_fd);
  if (failed != 0) throw std::runtime_error("cannot start " IOSWITCH_DEVICE_BINARY);
  process_ = static_cast<std::uintptr_t>(pid);

  // The parent's copy of the write end is closed by now, so a device that exits without printing
  // gives end of file here at once instead of a 10 s wait.
  take_ready_line(read_line(out[0]));
  ::close(out[0]);
}

DeviceProcess::~DeviceProcess() {
  if (running()) stop(SIGKILL);
  ::unlink(log_path_.c_str());
}

// waitpid with WNOHANG gives 0 while the child lives. Once it has ended, this call reaps it, so
// the status must be kept here: a second waitpid could not get it again.
bool DeviceProcess::running() {
  if (process_ == 0 || status_ >= 0) return false;
  int raw;
  if (::waitpid(pid_of(process_), &raw, WNOHANG) != pid_of(process_)) return true;
  status_ = status_of_ended(raw);
  return false;
}

// running() comes first, so the signal goes to a child not yet reaped, whose pid the system cannot
// have given to another process. For a device that ended by itself the stored status is returned.
int DeviceProcess::stop(int signal) {
  if (running()) {
    ::kill(pid_of(process_), signal);
    int raw;
    ::waitpid(pid_of(process_), &raw, 0);
    status_ = status_of_ended(raw);
  }
  return status_;
}

// The output goes to files, not pipes: the child can't block on a full pipe while this process
// waits for its end, and both texts are read whole afterwards.
ProgramRun run_device(const std::vector<std::string>& options) {
  char out_template[] = "/tmp/ioswitch-device-out-XXXXXX";
  char err_template[] = "/tmp/ioswitch-device-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot prepare the device's output");
  std::vector<std::string> arguments = command_for(IOSWITCH_DEVICE_BINARY, options);
  auto argv = pointers(arguments);
  auto env_texts = child_environment({});
  auto envp = pointers(env_texts);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading standard input gives end of file at once, so the run can't wait for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  ::close(err_fd);
  ProgramRun run;
  int raw = 0;
  if (failed == 0 && ::waitpid(pid, &raw, 0) == pid) {
    if (WIFEXITED(raw)) run.exit_status = WEXITSTATUS(raw);
    else run.signal = WTERMSIG(raw);
  }
  for (auto [path, text] : {std::pair{out_template, &run.out}, std::pair{err_template, &run.err}}) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    ::unlink(path);
  }
  return run;
}

}  // namespace ioswitch::testing
