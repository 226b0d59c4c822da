// The command line: its arguments as texts, the scan into the five settings, the URL.
#pragma once

#include <optional>
#include <vector>

#include "common/text.h"

namespace ioswitch {

// Written when the address, the output number or the state is missing.
inline constexpr char16_t kUsageText[] =
    u"Fehler in Scriptaufruf\r\n"
    u"ioswitch ip=ip-address output=outputno state=ON/OFF/TOGGLE [pwd=password] [port=tcp-port]";

// Empty until an argument sets them. ip, port and output are lower-case, state upper-case,
// pwd as typed.
struct Settings {
  Text ip;
  Text port;
  Text output;
  Text state;
  Text pwd;
};

// Every argument is examined, in order; later ones override earlier ones.
Settings scan(const std::vector<Text>& arguments);

// The request URL, or nothing when a required setting is missing (the usage case).
// Nothing is validated or escaped here; the request percent-encodes control characters.
std::optional<Text> assemble_url(const Settings& settings);

}  // namespace ioswitch
