// The opt-in time limits through the real binary: a device that never answers, bodies that
// stop half-way, a connect that cannot complete, and values that cannot be used. Durations are
// checked only loosely: a limit must not end the run before it has passed, and the run must end
// well within a generous bound after it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/cli/expectations.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"
#include "tests/support/skip.h"

namespace ioswitch::testing {
namespace {

const std::string kReadTimeout = "EIdReadTimeout: Zeit\u00FCberschreitung beim Lesen.\r\n";
const std::string kConnectTimeout = "EIdConnectTimeout: Zeit\u00FCberschreitung der Verbindung.\r\n";
// How long after its limit a run may still end: far more than it needs, so that a busy
// machine does not fail the test, and far less than a wait without limit.
constexpr long long kMarginMs = 15000;

struct TimedRun {
  ProgramRun run;
  long long ms;
};

// A run that switches output 1 of the device at host and port, with these variables set.
TimedRun run_at(const std::string& host, std::uint16_t port, const std::vector<std::string>& variables) {
  std::vector<std::string> environment = default_environment();
  environment.insert(environment.end(), variables.begin(), variables.end());
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run =
      run_binary({"ip=" + host, "port=" + std::to_string(port), "output=1", "state=on"}, StdoutMode::Pipe, environment);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return {std::move(run), ms};
}

// The same against a port on loopback (the IPv6 one when ipv6).
TimedRun run_with(const std::vector<std::string>& variables, std::uint16_t port, bool ipv6 = false) {
  return run_at(ipv6 ? "[::1]" : "127.0.0.1", port, variables);
}

std::string ok_head(const std::string& fields) { return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + fields; }

TEST(TimeLimitsEndToEnd, SilentDeviceAndStalledBodiesEndWithTheReadTimeout) {
  struct Case {
    const char* what;
    std::vector<Step> script;  // the device then keeps the connection open, silent
  };
  const Case cases[] = {
      {"no answer at all", {}},
      {"half a status line", {send("HTTP/1.1 200")}},
      {"half a head", {send(ok_head("Content-Length: 10\r\n"))}},
      {"counted body", {send(ok_head("Content-Length: 10\r\n\r\nabc"))}},
      {"chunked body", {send(ok_head("Transfer-Encoding: chunked\r\n\r\n5\r\nab"))}},
      {"chunked body between chunks", {send(ok_head("Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"))}},
      {"body up to the close", {send(ok_head("\r\nabc"))}},
      // The time-out replaces the failure of a failing reply whose body stops.
      {"failing reply's body", {send("HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n<p>")}},
  };
  for (const bool ipv6 : {false, true}) {
    for (const auto& c : cases) {
      ScriptedDevice device(c.script, ipv6);
      const TimedRun r = run_with({"IOSWITCH_READ_TIMEOUT_MS=400"}, device.port(), ipv6);
      const std::string label = std::string(c.what) + (ipv6 ? " (IPv6)" : " (IPv4)");
      // Only the report line: nothing of the body, no line left half-written.
      EXPECT_EQ(r.run.out, kReadTimeout) << label;
      EXPECT_EQ(r.run.err, "") << label;
      EXPECT_EQ(r.run.exit_status, 0) << label;
      EXPECT_GE(r.ms, 400) << label;
      EXPECT_LT(r.ms, 400 + kMarginMs) << label;
      EXPECT_TRUE(device.client_closed()) << label;
    }
  }
}

TEST(TimeLimitsEndToEnd, EachWaitIsBoundedOnItsOwnAndNoLimitWaitsAsLongAsItTakes) {
  const std::string head = ok_head("Content-Length: 12\r\nConnection: close\r\n\r\n");
  // Twelve bytes with a pause before each: 18 s in all, longer than the limit, while each
  // wait stays within it by the same margin as the other timing cases.
  constexpr int kTricklePauseMs = 1500;
  constexpr int kTrickleBytes = 12;
  static_assert(kTrickleBytes * kTricklePauseMs > kTricklePauseMs + kMarginMs, "the trickle outlasts the limit");
  // The device's session outlasts the trickle by the margin too.
  const std::chrono::milliseconds session(kTrickleBytes * kTricklePauseMs + kMarginMs);
  const std::string trickle_limit = "IOSWITCH_READ_TIMEOUT_MS=" + std::to_string(kTricklePauseMs + kMarginMs);
  std::vector<Step> trickle{send(head)};
  for (const char c : std::string("hello world!")) {
    trickle.push_back(pause_ms(kTricklePauseMs));
    trickle.push_back(send(std::string(1, c)));
  }
  trickle.push_back(close_connection());
  const std::vector<Step> pause{send(head + "hello "), pause_ms(900), send("world!"), close_connection()};
  struct Case {
    std::vector<std::string> variables;
    const std::vector<Step>& script;
    std::string out;
  };
  const Case cases[] = {
      {{trickle_limit}, trickle, "hello world!\r\n"},
      {{"IOSWITCH_READ_TIMEOUT_MS=5000"}, pause, "hello world!\r\n"},
      {{"IOSWITCH_READ_TIMEOUT_MS=300"}, pause, kReadTimeout},
      // What cmd's `set IOSWITCH_READ_TIMEOUT_MS=300 && ioswitch ...` stores: the blank is ignored.
      {{"IOSWITCH_READ_TIMEOUT_MS=300 "}, pause, kReadTimeout},
      {{"IOSWITCH_READ_TIMEOUT_MS=\t5000 "}, pause, "hello world!\r\n"},
      // No limit: the pause is waited for.
      {{}, pause, "hello world!\r\n"},
      {{"IOSWITCH_READ_TIMEOUT_MS="}, pause, "hello world!\r\n"},
      {{"IOSWITCH_READ_TIMEOUT_MS=0"}, pause, "hello world!\r\n"},
      {{"IOSWITCH_READ_TIMEOUT_MS=-1"}, pause, "hello world!\r\n"},
      // The connect limit does not bound the reading.
      {{"IOSWITCH_CONNECT_TIMEOUT_MS=300"}, pause, "hello world!\r\n"},
  };
  for (const auto& c : cases) {
    ScriptedDevice device(c.script, false, session);
    const TimedRun r = run_with(c.variables, device.port());
    const std::string label = c.variables.empty() ? "unset" : c.variables.front();
    EXPECT_EQ(r.run.out, c.out) << label;
    EXPECT_EQ(r.run.err, "") << label;
    EXPECT_EQ(r.run.exit_status, 0) << label;
  }
}

TEST(TimeLimitsEndToEnd, RedirectBodyWaitKeepsItsOwnFiveSeconds) {
  // A limit shorter than the wait before a redirect's body neither cuts that wait short nor
  // turns its end into a time-out.
  ScriptedDevice device({send("HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n")});
  const TimedRun r = run_with({"IOSWITCH_READ_TIMEOUT_MS=500"}, device.port());
  EXPECT_EQ(r.run.out, "EIdHTTPProtocolException: HTTP/1.1 302 Found\r\n");
  EXPECT_EQ(r.run.err, "");
  EXPECT_GE(r.ms, 5000);
  EXPECT_LT(r.ms, 5000 + kMarginMs);
}

// A listening socket on loopback whose backlog is full: the system drops further connection
// attempts, so that a connect to it neither completes nor fails until the system gives up.
class FullListener {
 public:
  // A backlog of 0 holds one connection that is never accepted; the filler takes that place.
  explicit FullListener(bool ipv6) : listener_(listen_on_loopback(ipv6, 0)) {
    filler_ = ::socket(listener_.address.ss_family, SOCK_STREAM, 0);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&listener_.address), listener_.length) != 0)
      throw std::runtime_error("filler");
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_.fd);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  std::uint16_t port() const { return listener_.port; }

 private:
  LoopbackListener listener_;
  int filler_ = -1;
};

TEST(TimeLimitsEndToEnd, ConnectThatCannotCompleteEndsWithTheConnectTimeout) {
  for (const bool ipv6 : {false, true}) {
    FullListener listener(ipv6);
    // The read limit does not bound the connect.
    const TimedRun r =
        run_with({"IOSWITCH_CONNECT_TIMEOUT_MS=600", "IOSWITCH_READ_TIMEOUT_MS=100000"}, listener.port(), ipv6);
    EXPECT_EQ(r.run.out, kConnectTimeout) << ipv6;
    EXPECT_EQ(r.run.err, "") << ipv6;
    EXPECT_EQ(r.run.exit_status, 0) << ipv6;
    EXPECT_GE(r.ms, 600) << ipv6;
    EXPECT_LT(r.ms, 600 + kMarginMs) << ipv6;
  }
}

// A network namespace of the test's own, which this thread (and so every child it starts)
// is in while the object lives. In it, 10.200.0.2 and fd00:200::2 lie on a link whose far end
// drops every frame, and their link address is fixed, so a connection attempt to them is sent
// and never answered, as to a device that has gone. The namespace ends with the object.
class SilentNetwork {
 public:
  SilentNetwork() {
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0 || ::unshare(CLONE_NEWNET) != 0) {
      unavailable_ = "no network namespace of our own (needs root)";
      return;
    }
    entered_ = true;
    const char* setup =
        "export PATH=/usr/sbin:/usr/bin:/sbin:/bin; exec 2>/dev/null; "
        "ip link set lo up && ip link add veth0 type veth peer name veth1 && "
        "ip addr add 10.200.0.1/24 dev veth0 && ip -6 addr add fd00:200::1/64 dev veth0 nodad && "
        "ip link set veth0 up && ip link set veth1 up && "
        "ip neigh add 10.200.0.2 lladdr 02:00:00:00:00:02 dev veth0 nud permanent && "
        "ip -6 neigh add fd00:200::2 lladdr 02:00:00:00:00:02 dev veth0 nud permanent";
    if (std::system(setup) != 0) unavailable_ = "ip(8) cannot set up a veth link here";
  }
  ~SilentNetwork() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  SilentNetwork(const SilentNetwork&) = delete;
  SilentNetwork& operator=(const SilentNetwork&) = delete;
  // Why the network cannot be had; empty when it stands.
  const std::string& unavailable() const { return unavailable_; }

 private:
  int home_ = -1;
  bool entered_ = false;
  std::string unavailable_;
};

TEST(TimeLimitsEndToEnd, ConnectToADeviceThatHasGoneEndsWithTheConnectTimeout) {
  SilentNetwork network;
  if (!network.unavailable().empty()) IOSWITCH_CANNOT_RUN_HERE() << network.unavailable();
  for (const char* host : {"10.200.0.2", "[fd00:200::2]"}) {
    const TimedRun r = run_at(host, 80, {"IOSWITCH_CONNECT_TIMEOUT_MS=700"});
    EXPECT_EQ(r.run.out, kConnectTimeout) << host;
    EXPECT_EQ(r.run.err, "") << host;
    EXPECT_EQ(r.run.exit_status, 0) << host;
    EXPECT_GE(r.ms, 700) << host;
    EXPECT_LT(r.ms, 700 + kMarginMs) << host;
  }
}

// In the silent network: a name server on 127.0.0.1 that takes every query, over UDP and
// TCP, and never answers, and the files that send a run's lookups there and nowhere else. A
// run sees them in a mount namespace of its own (unshare(1)), where they are bound over
// /etc/resolv.conf, /etc/nsswitch.conf and /etc/hosts. The resolver's own limit is far longer
// than any run here may take: 30 s a try, two tries.
class SilentNameServer {
 public:
  SilentNameServer() {
    udp_ = bound_to_port_53(SOCK_DGRAM);
    tcp_ = bound_to_port_53(SOCK_STREAM);
    if (udp_ < 0 || tcp_ < 0 || ::listen(tcp_, 16) != 0) {
      unavailable_ = "no socket on 127.0.0.1 port 53";
      return;
    }
    char folder[] = "/tmp/ioswitch-resolver-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      unavailable_ = "no temporary folder";
      return;
    }
    folder_ = folder;
    write_file("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n");
    write_file("nsswitch.conf", "hosts: files dns\n");
    write_file("hosts", "127.0.0.1 localhost\n");
  }
  ~SilentNameServer() {
    if (udp_ >= 0) ::close(udp_);
    if (tcp_ >= 0) ::close(tcp_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  const std::string& unavailable() const { return unavailable_; }

  // The queries that came over UDP since the last call.
  int queries() {
    int count = 0;
    char datagram[512];
    while (::recv(udp_, datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++count;
    return count;
  }

  // A run of the program in the mount namespace, ended (status 124) if it lasts `most_s`.
  TimedRun run(const std::vector<std::string>& arguments, const std::vector<std::string>& variables, int most_s) const {
    std::string command =
        "unshare --mount --propagation private sh -c '"
        "mount --bind \"$0/resolv.conf\" /etc/resolv.conf && "
        "mount --bind \"$0/nsswitch.conf\" /etc/nsswitch.conf && "
        "mount --bind \"$0/hosts\" /etc/hosts || exit 97; exec \"$@\"' " +
        quoted(folder_) + " timeout " + std::to_string(most_s) + " env -i";
    std::vector<std::string> environment = default_environment();
    environment.insert(environment.end(), variables.begin(), variables.end());
    for (const std::string& variable : environment) command += " " + quoted(variable);
    for (const std::string& word : command_for(IOSWITCH_BINARY, arguments)) command += " " + quoted(word);
    command += " </dev/null >" + quoted(folder_ + "/out") + " 2>" + quoted(folder_ + "/err");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    TimedRun r{{}, ms};
    r.run.out = read_file("out");
    r.run.err = read_file("err");
    r.run.exit_status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

 private:
  static int bound_to_port_53(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  static std::string quoted(const std::string& word) {
    std::string shell = "'";
    for (const char c : word) shell += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return shell + "'";
  }
  void write_file(const char* name, const std::string& text) const {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string read_file(const char* name) const {
    std::ifstream file(folder_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  int udp_ = -1;
  int tcp_ = -1;
  std::string folder_;
  std::string unavailable_;
};

// The connect limit bounds each name lookup on its own: a lookup that passes it is the
// connect time-out, status 4 as that one's, once for every try; without a limit the lookup
// waits as the resolver does.
TEST(TimeLimitsEndToEnd, ANameLookupThatGetsNoAnswerEndsWithTheConnectTimeout) {
  SilentNetwork network;
  if (!network.unavailable().empty()) IOSWITCH_CANNOT_RUN_HERE() << network.unavailable();
  SilentNameServer server;
  if (!server.unavailable().empty()) IOSWITCH_CANNOT_RUN_HERE() << server.unavailable();
  const std::string limit = "IOSWITCH_CONNECT_TIMEOUT_MS=500";
  for (const char* host : {"device.example.test", "[device.example.test]"}) {
    const std::vector<std::string> arguments{std::string("ip=") + host, "output=1", "state=on"};
    const TimedRun r = server.run(arguments, {limit, "IOSWITCH_EXIT_STATUS=outcome"}, 50);
    if (r.run.exit_status == 97) IOSWITCH_CANNOT_RUN_HERE() << "the resolver's files cannot be bound here";
    EXPECT_EQ(r.run.out, kConnectTimeout) << host;
    EXPECT_EQ(r.run.err, "") << host;
    EXPECT_EQ(r.run.exit_status, 4) << host;
    EXPECT_GE(r.ms, 500) << host;
    EXPECT_LT(r.ms, 500 + kMarginMs) << host;
    EXPECT_GT(server.queries(), 0) << host << ": the name server was never asked";
  }
  // A retry looks the name up again, within the limit again.
  const TimedRun retried =
      server.run({"ip=device.example.test", "output=1", "state=on"}, {limit, "IOSWITCH_CONNECT_RETRIES=1"}, 50);
  EXPECT_EQ(retried.run.out, kConnectTimeout);
  EXPECT_EQ(retried.run.err, "");
  EXPECT_EQ(retried.run.exit_status, 0);
  EXPECT_GE(retried.ms, 2 * 500 + 1000);
  EXPECT_LT(retried.ms, 2 * 500 + 1000 + kMarginMs);
  // Without a limit the lookup goes on past it, as long as the resolver waits: the run is
  // still waiting when it is ended.
  for (const char* unlimited : {"IOSWITCH_CONNECT_TIMEOUT_MS=0", "IOSWITCH_READ_TIMEOUT_MS=500"}) {
    const TimedRun waiting = server.run({"ip=device.example.test", "output=1", "state=on"}, {unlimited}, 3);
    EXPECT_EQ(waiting.run.exit_status, 124) << unlimited << ": " << waiting.run.out;
    EXPECT_EQ(waiting.run.out, "") << unlimited;
    EXPECT_GE(waiting.ms, 3000) << unlimited;
    EXPECT_GT(server.queries(), 0) << unlimited << ": the name server was never asked";
  }
}

TEST(TimeLimitsEndToEnd, ConnectLimitKeepsEveryOtherOutcome) {
  for (const bool ipv6 : {false, true}) {
    for (const char* limit : {"IOSWITCH_CONNECT_TIMEOUT_MS=2000", "IOSWITCH_CONNECT_TIMEOUT_MS=0"}) {
      std::uint16_t closed_port = 0;
      {
        // A connect that stands: the exchange as usual.
        ScriptedDevice device({send(ok_head("Content-Length: 2\r\nConnection: close\r\n\r\nok")), close_connection()},
                              ipv6);
        EXPECT_EQ(run_with({limit}, device.port(), ipv6).run.out, "ok\r\n") << limit << ipv6;
        closed_port = device.port();
      }
      // A refused connect (nothing listens on the port any more): the same socket error as
      // without a limit.
      const TimedRun refused = run_with({limit}, closed_port, ipv6);
      EXPECT_EQ(refused.run.out, "EIdSocketError: Socket-Fehler # 10061Verbindung abgelehnt.\r\n\r\n") << limit << ipv6;
      EXPECT_EQ(refused.run.err, "") << limit << ipv6;
    }
  }
}

TEST(TimeLimitsEndToEnd, UnusableValuesAreNamedOnStandardErrorAndIgnored) {
  const std::string& tail = kIgnoredLimitTail;
  // The device pauses longer than the limit that was meant: the run goes on without it.
  ScriptedDevice device(
      {send(ok_head("Content-Length: 2\r\nConnection: close\r\n\r\no")), pause_ms(700), send("k"), close_connection()});
  const TimedRun r = run_with({"IOSWITCH_CONNECT_TIMEOUT_MS=5 s", "IOSWITCH_READ_TIMEOUT_MS=0.3"}, device.port());
  EXPECT_EQ(r.run.out, "ok\r\n");
  EXPECT_EQ(r.run.err, "IOSWITCH_CONNECT_TIMEOUT_MS=\"5 s" + tail + "IOSWITCH_READ_TIMEOUT_MS=\"0.3" + tail);
  EXPECT_EQ(r.run.exit_status, 0);

  // Read at start, before the arguments are looked at; one line even for a value with line breaks.
  std::vector<std::string> environment = default_environment();
  environment.push_back("IOSWITCH_READ_TIMEOUT_MS=99999999999\r\nX");
  const ProgramRun usage = run_binary({"ip=127.0.0.1"}, StdoutMode::Pipe, environment);
  EXPECT_EQ(usage.out, kUsageBytes);
  EXPECT_EQ(usage.err, "IOSWITCH_READ_TIMEOUT_MS=\"99999999999??X" + tail);
  EXPECT_EQ(usage.exit_status, 0);

  // Without a standard error the line is lost, and nothing else changes: it goes neither to
  // standard output nor into the connection.
  ScriptedDevice quiet_device({send(ok_head("Content-Length: 2\r\nConnection: close\r\n\r\nok")), close_connection()});
  const std::string port = std::to_string(quiet_device.port());
  const ProgramRun closed =
      run_binary({"ip=127.0.0.1", "port=" + port, "output=1", "state=on"}, StdoutMode::Pipe, environment, true);
  EXPECT_EQ(closed.out, "ok\r\n");
  EXPECT_EQ(closed.exit_status, 0);
  EXPECT_EQ(quiet_device.received(), request_bytes("/outputaccess1?PW=&State=ON&", "127.0.0.1:" + port));
}

}  // namespace
}  // namespace ioswitch::testing
