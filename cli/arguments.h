// The command line: its arguments as texts, the scan into the five settings, the URL.
#pragma once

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
  bool pwd_given = false;  // an argument held the key "pwd=", also with an empty value
};

// Every argument is examined, in order; later ones override earlier ones.
Settings scan(const std::vector<Text>& arguments);

// Whether the address, the output number and the state are all given; without one of them
// the usage text is written and nothing is sent.
bool has_required_settings(const Settings& settings);

// "http://" ip [":" port] "/outputaccess" output "?PW=" pwd "&State=" state "&". Nothing is
// validated or escaped here; the request percent-encodes control characters.
Text request_url(const Settings& settings);

}  // namespace ioswitch
