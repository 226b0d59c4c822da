#include "tests/device/device_process.h"

#include "tests/support/posix/run_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ioswitch::testing {

namespace {

constexpr int kWaitLimitMs = 10000;

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "IOSWITCH_DEVICE_PASSWORD=", 25) != 0) entries.emplace_back(*entry);
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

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

}  // namespace

DeviceProcess::DeviceProcess(std::vector<std::string> options, std::vector<std::string> environment) {
  char log_template[] = "/tmp/ioswitch-device-log-XXXXXX";
  int log_fd = ::mkstemp(log_template);
  log_path_ = log_template;
  int out[2];
  if (log_fd < 0 || ::pipe(out) != 0) throw std::runtime_error("cannot prepare the device's output");

  std::vector<std::string> arguments = {"--address", "127.0.0.1", "--port", "0"};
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
  int failed = ::posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(log_fd);
  if (failed != 0) throw std::runtime_error("cannot start " IOSWITCH_DEVICE_BINARY);

  ready_line_ = read_line(out[0]);
  ::close(out[0]);
  // "listening ADDRESS PORT", and the pin of its key with --tls.
  std::istringstream words(ready_line_);
  std::string word, address;
  unsigned port = 0;
  if (words >> word >> address >> port) port_ = static_cast<std::uint16_t>(port);
}

DeviceProcess::~DeviceProcess() {
  if (running()) stop(SIGKILL);
  ::unlink(log_path_.c_str());
}

bool DeviceProcess::running() {
  if (pid_ < 0 || status_ >= 0) return false;
  int raw;
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return false;
}

int DeviceProcess::stop(int signal) {
  if (running()) {
    ::kill(pid_, signal);
    int raw;
    ::waitpid(pid_, &raw, 0);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  return status_;
}

std::string DeviceProcess::log() const {
  std::ifstream file(log_path_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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

std::string exchange(std::uint16_t port, const std::string& bytes, bool end_sending) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;  // the device stopped reading; what it answered is still to be seen
    done += static_cast<std::size_t>(n);
  }
  if (end_sending) ::shutdown(fd, SHUT_WR);
  std::string received;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kWaitLimitMs) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return received;
}

int status_of(const std::string& reply) {
  if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

std::string body_of(const std::string& reply) {
  auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string{} : reply.substr(end + 4);
}

std::string header_of(const std::string& reply, const std::string& name) {
  std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  std::string key = "\r\n" + name + ": ";
  auto at = head.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return head.substr(at, head.find("\r\n", at) - at);
}

}  // namespace ioswitch::testing
