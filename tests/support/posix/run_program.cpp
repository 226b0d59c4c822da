/*
 * Starts the binary under test with fork and execve, its three standard descriptors replaced, and
 * gathers what it writes and how it ends into a ProgramRun. The chosen mode first yields out_read,
 * the parent's end of a pipe, and out_child, the child's output, with -1 standing for neither. One
 * poll loop then drains both pipes until each has ended or the deadline passes, after which the
 * child is reaped. A file is read back after that, through the descriptor the parent kept.
 */
#include "tests/support/posix/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace ioswitch::testing {

namespace {

constexpr int kRunLimitMs = 60000;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The pointers lead into `texts`, which must outlive the result and stay unchanged until execve.
// The closing null ends the list: two texts give three entries.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// In the child: put fd on target, or leave target closed when fd is negative.
void place(int fd, int target) {
  if (fd < 0) {
    ::close(target);
  } else if (fd != target) {
    ::dup2(fd, target);
  }
}

// The child writes through a duplicate of this descriptor and so moves the shared offset; without
// the rewind the read would begin where the child stopped writing.
std::string read_file(int fd) {
  std::string bytes;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

// Whether a reader of `pipe` that waits for a full pipe may start: the pipe holds as much as
// it can, or its writer has ended.
bool full_or_ended(int pipe, pid_t writer) {
  int held = 0;
  // A child that writes less than the pipe's capacity never fills it, so its end has to count as
  // well, or the slow reader would wait until the deadline.
  if (::ioctl(pipe, FIONREAD, &held) == 0 && held >= ::fcntl(pipe, F_GETPIPE_SZ)) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped by run_binary, which still needs its status. With
  // WNOHANG a running child also gives 0, so si_pid, zeroed beforehand, tells the two apart.
  return ::waitid(P_PID, static_cast<id_t>(writer), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

}  // namespace

bool programs_are_emulated() { return !std::string_view(IOSWITCH_TEST_EMULATOR).empty(); }

std::vector<std::string> command_for(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (programs_are_emulated()) command.emplace_back(IOSWITCH_TEST_EMULATOR);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> default_environment() { return {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}; }

ProgramRun run_binary(const std::vector<std::string>& arguments, StdoutMode mode,
                      const std::vector<std::string>& environment, bool stderr_closed, const std::string& stdout_path,
                      ChildLimits limits) {
  int err_pipe[2];
  check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  int out_read = -1, out_child = -1;
  switch (mode) {
    case StdoutMode::Pipe:
    case StdoutMode::BrokenPipe:
    case StdoutMode::SlowNonBlockingPipe: {
      int out_pipe[2];
      check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
      out_read = out_pipe[0];
      out_child = out_pipe[1];
      if (mode == StdoutMode::SlowNonBlockingPipe)
        check(::fcntl(out_child, F_SETFL, ::fcntl(out_child, F_GETFL) | O_NONBLOCK) == 0, "O_NONBLOCK");
      // Closed before the fork, so the child inherits no read end either and its first write
      // already finds the pipe without a reader.
      if (mode == StdoutMode::BrokenPipe) {
        ::close(out_read);
        out_read = -1;
      }
      break;
    }
    case StdoutMode::File:
    case StdoutMode::SizeLimitedFile: {
      if (stdout_path.empty()) {
        char name[] = "/tmp/ioswitch-stdout-XXXXXX";
        out_child = ::mkostemp(name, O_CLOEXEC);
        check(out_child >= 0, "mkstemp");
        ::unlink(name);
      } else {
        // O_EXCL makes a file that already exists an error. The name is removed at once, while the
        // open descriptor keeps the contents readable until the end of the run.
        out_child = ::open(stdout_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        check(out_child >= 0, "open stdout_path");
        ::unlink(stdout_path.c_str());
      }
      break;
    }
    case StdoutMode::DevFull:
      out_child = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      check(out_child >= 0, "/dev/full");
      break;
    case StdoutMode::Closed: break;
  }
  const int in_child = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  check(in_child >= 0, "/dev/null");

  std::vector<std::string> argv_texts = command_for(IOSWITCH_BINARY, arguments);
  std::vector<std::string> env_texts = environment;
  // Built before the fork: a test may have other threads, such as a device's, and one of them
  // could hold the heap's lock at that moment, so the child should not allocate.
  std::vector<char*> argv = pointers(argv_texts), envp = pointers(env_texts);

  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    // The child keeps nothing of the test but the three descriptors it is given.
    place(in_child, 0);
    // The copies dup2 makes do not carry O_CLOEXEC, so they outlast execve.
    place(stderr_closed ? -1 : err_pipe[1], 2);
    place(out_child, 1);
    ::close_range(3, ~0U, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    if (mode == StdoutMode::SizeLimitedFile) {
      const rlimit limit{static_cast<rlim_t>(kFileSizeLimit), static_cast<rlim_t>(kFileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (limits.address_space != 0) {
      const auto bytes = static_cast<rlim_t>(limits.address_space);
      const rlimit limit{bytes, bytes};
      // 126 marks a limit that could not be set, 127 a program that could not be started.
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_child);
  ::close(err_pipe[1]);
  const bool to_file = mode == StdoutMode::File || mode == StdoutMode::SizeLimitedFile;
  // While the parent held a write end, its reads would never see the end of the pipe. A file stays
  // open for read_file.
  if (out_child >= 0 && !to_file) ::close(out_child);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
  // poll skips an entry whose descriptor is negative, so a run without a stdout pipe waits for
  // stderr alone.
  pollfd fds[2] = {{err_pipe[0], POLLIN, 0}, {out_read, POLLIN, 0}};
  std::string* sinks[2] = {&run.err, &run.out};
  bool timed_out = false;
  bool out_waits = mode == StdoutMode::SlowNonBlockingPipe;  // the slow reader has not started yet
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (out_waits && full_or_ended(out_read, child)) out_waits = false;
    fds[1].events = out_waits ? 0 : POLLIN;
    // While the slow reader holds back, its pipe is not polled for data, so nothing would announce
    // that it is full; the 5 ms time-out brings the check round again. A failed poll also just
    // starts another round, with the time left worked out anew.
    if (::poll(fds, 2, out_waits ? 5 : static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  // Comes before waitpid, which would otherwise wait for a child that does not end. Such a run
  // reports signal 9 and keeps exit_status at -1.
  if (timed_out) ::kill(child, SIGKILL);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (to_file) {
    run.out = read_file(out_child);
    ::close(out_child);
  }
  return run;
}

}  // namespace ioswitch::testing
