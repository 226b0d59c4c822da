// Running the real binary against a scripted device, and the report lines that hostile
// replies end in (as the binary writes them in a UTF-8 locale).
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/support/posix/run_program.h"
#include "tests/support/scripted_device.h"

namespace ioswitch::testing {

inline const std::string kClosedReport = "EIdConnClosedGracefully: Die Verbindung wurde erfolgreich geschlossen.\r\n";
inline const std::string kResetReport =
    "EIdSocketError: Socket-Fehler # 10054Die Verbindung wurde von Peer zur\xC3\xBC"
    "ckgesetzt.\r\n\r\n";
inline const std::string kTooLongReport =
    "EIdReadLnMaxLineLengthExceeded: Max. Zeilenl\xC3\xA4nge \xC3\xBC"
    "berschritten.\r\n";

inline const std::string kOk = "HTTP/1.1 200 OK\r\n";
inline const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A device that answers "ok" and closes, and the Host value a request to it carries.
inline std::vector<Step> answer_ok() { return {send(kOk + "Content-Length: 2\r\n\r\nok"), close_connection()}; }
inline std::string host_of(const ScriptedDevice& device) { return "127.0.0.1:" + std::to_string(device.port()); }

inline std::string protocol_report(const std::string& status_line) {
  return "EIdHTTPProtocolException: " + status_line + "\r\n";
}

// The binary switching output 1 of the device on, with `extra` arguments after the usual ones.
inline ProgramRun run_against(ScriptedDevice& device, std::vector<std::string> extra = {},
                              const std::vector<std::string>& environment = default_environment(),
                              ChildLimits limits = {}) {
  std::vector<std::string> arguments{"ip=127.0.0.1", "port=" + std::to_string(device.port()), "output=1", "state=on"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return run_binary(arguments, StdoutMode::Pipe, environment, false, "", limits);
}

inline const std::string kOutOfMemoryReport = "EOutOfMemory: Zu wenig Arbeitsspeicher.\r\n";

// The largest resident size of any child this process has waited for, in KiB.
inline long largest_child_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace ioswitch::testing
