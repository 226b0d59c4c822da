// The opt-in exit status that tells a script what happened (IOSWITCH_EXIT_STATUS=outcome).
// Without it every end but the last-resort report is 0, as scripts that exist rely on.
#pragma once

#include <cstdint>
#include <span>

#include "common/text.h"

namespace ioswitch {

inline constexpr char16_t kExitStatusVariable[] = u"IOSWITCH_EXIT_STATUS";

// The statuses of the outcome mode; what each says about the switch is in ioswitch(1).
enum ExitStatus : int {
  kSwitched = 0,         // a 2xx reply returned normally: the device switched
  kLastResort = 1,       // the report line could not be written, or no failure of ours escaped
  kUsage = 2,            // the usage text: nothing was sent
  kRefused = 3,          // the device answered and did not accept
  kNotReached = 4,       // nothing reached the device: the connection step failed
  kOtherFailure = 5,     // any other report line: whether the device switched is unknown
  kReplyIncomplete = 6,  // the request went out and no whole reply came: it may have switched
  kSettingUnusable = 7   // a setting or a TLS check stopped the run: nothing was sent, and trying
                         // again will not help until a setting or the device's certificate changes
};

// Where a run stands when a failure arises.
enum class RunPhase {
  kReadingSettings,  // a setting is read from where it is kept (the password file)
  kConnecting,       // the connection is made: no byte of the request has been sent
  kSending,          // the request has begun to go out
};

// How a kind of failure counts in each phase of a run.
struct OutcomeRow {
  TextView kind_name;
  ExitStatus reading_settings;
  ExitStatus while_connecting;
  ExitStatus once_sending;
};

// One row for every failure kind that can be reported.
std::span<const OutcomeRow> outcome_rows();

// The status of a report line of this kind; a kind without a row counts as any other report.
ExitStatus failure_status(TextView kind_name, RunPhase phase);

// The status of a reply that returned normally.
ExitStatus reply_status(std::int32_t status_code);

}  // namespace ioswitch
