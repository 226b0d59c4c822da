// Expected bytes shared by the command-line tests.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/scripted_device.h"

namespace ioswitch::testing {

inline const std::string kUsageBytes =
    "Fehler in Scriptaufruf\r\n"
    "ioswitch ip=ip-address output=outputno state=ON/OFF/TOGGLE [pwd=password] [port=tcp-port]\r\n";

// A 200 reply with a counted body, after which the device closes.
inline std::string ok_reply(const std::string& body, const std::string& content_type = "text/plain") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The device sends the reply and closes.
inline std::vector<Step> answer(const std::string& reply) { return {send(reply), close_connection()}; }

// "Gr\u00FC\u00DFe" in UTF-8 and in ISO-8859-1.
inline const std::string kGreeting =
    "Gr\xC3\xBC\xC3\x9F"
    "e";
inline const std::string kGreetingLatin1 =
    "Gr\xFC\xDF"
    "e";

// The request the device receives for a request target and a Host value.
inline std::string request_bytes(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"
         "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// The last-resort report varies only in its eight address digits; those must be uppercase
// hexadecimal and are replaced by "########" here.
inline std::string mask_address(std::string report) {
  const std::string marker = " bei ";
  const auto at = report.find(marker);
  if (at == std::string::npos || report.size() < at + marker.size() + 9) return report;
  const auto digits = at + marker.size();
  for (std::size_t i = digits; i < digits + 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(report[i])) && (report[i] < 'A' || report[i] > 'F')) return report;
  if (report[digits + 8] != '.') return report;
  return report.replace(digits, 8, "########");
}

// What follows the value in the standard-error line about an unusable time limit.
inline const std::string kIgnoredLimitTail =
    "\" wird ignoriert: erwartet wird eine ganze Zahl von Millisekunden von -1 bis 2147483647.\r\n";

// The last-resort report of the binary, as written to standard error.
inline std::string last_resort_bytes(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in Modul ioswitch bei ########.\r\n" + message + "\r\n\r\n";
}

}  // namespace ioswitch::testing
