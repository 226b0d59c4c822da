// TLS to the device (IOSWITCH_TLS, IOSWITCH_TLS_CA_FILE, IOSWITCH_TLS_PIN). Unlike the other
// variables, a value of these that cannot be used is not ignored: the run stops with an
// ETLSError report before anything is sent, and nothing ever goes out in the clear instead of
// a checked connection that was asked for.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "common/text.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

inline constexpr char16_t kTlsVariable[] = u"IOSWITCH_TLS";
inline constexpr char16_t kTlsCaFileVariable[] = u"IOSWITCH_TLS_CA_FILE";
inline constexpr char16_t kTlsPinVariable[] = u"IOSWITCH_TLS_PIN";

struct TlsOptions {
  bool on = false;
  std::vector<KeyPin> pins;
  Text ca_file;                 // empty: the system's trusted certificates
  std::optional<Text> refusal;  // the report message of settings that stop the run
};

// The three variables through `lookup` (an EnvironmentLookup), by the blank and empty rules of
// every IOSWITCH_* variable.
TlsOptions read_tls_options(const std::function<std::optional<Text>(TextView variable)>& lookup);

}  // namespace ioswitch
