#include "cli/exit_status.h"

#include <algorithm>

namespace ioswitch {

namespace {

// A kind raised by the connection step reached nothing; raised once the request went out, the
// device may have switched. A setting that cannot be read stops the run before anything is
// sent, and stops every run after it until the setting changes. A kind that cannot arise in a
// phase still gets the status that is safe there (never "not reached" or "nothing was sent"
// after a byte was sent).
constexpr OutcomeRow kRows[] = {
    // Kind, then its status while reading settings, while connecting, once sending.
    // The connection step: socket, bind, name lookup, connect; the sockets support.
    {u"EIdSocketError", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdNotASocket", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdConnectTimeout", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdHostRequired", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdPortRequired", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdCouldNotBindSocket", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdStackInitializationFailed", kNotReached, kNotReached, kReplyIncomplete},
    {u"EIdWinsockStubError", kNotReached, kNotReached, kReplyIncomplete},
    // A TLS connection that cannot be made or checked: a setting or the device must change.
    {u"ETLSError", kSettingUnusable, kSettingUnusable, kReplyIncomplete},
    // The reply: none came whole. While connecting, only the TLS handshake reads, and the
    // device's close in its middle reached nothing.
    {u"EIdReadTimeout", kReplyIncomplete, kNotReached, kReplyIncomplete},
    {u"EIdConnClosedGracefully", kReplyIncomplete, kNotReached, kReplyIncomplete},
    {u"EIdReadLnMaxLineLengthExceeded", kReplyIncomplete, kNotReached, kReplyIncomplete},
    // The device's word.
    {u"EIdHTTPProtocolException", kRefused, kRefused, kRefused},
    {u"EIdInvalidAlgorithm", kRefused, kRefused, kRefused},
    // A file that cannot be read (the password file), or a console write that failed.
    {u"EInOutError", kSettingUnusable, kOtherFailure, kOtherFailure},
    // Everything else.
    {u"EOutOfMemory", kOtherFailure, kOtherFailure, kOtherFailure},
    {u"EOSError", kOtherFailure, kOtherFailure, kOtherFailure},
    {u"EIdException", kOtherFailure, kOtherFailure, kOtherFailure},
    {u"Exception", kOtherFailure, kOtherFailure, kOtherFailure},
};

}  // namespace

std::span<const OutcomeRow> outcome_rows() { return kRows; }

ExitStatus failure_status(TextView kind_name, RunPhase phase) {
  const auto* row =
      std::find_if(std::begin(kRows), std::end(kRows), [&](const OutcomeRow& r) { return r.kind_name == kind_name; });
  if (row == std::end(kRows)) return kOtherFailure;
  switch (phase) {
    case RunPhase::kReadingSettings: return row->reading_settings;
    case RunPhase::kConnecting: return row->while_connecting;
    case RunPhase::kSending: return row->once_sending;
  }
  return kOtherFailure;
}

ExitStatus reply_status(std::int32_t status_code) {
  return status_code >= 200 && status_code <= 299 ? kSwitched : kRefused;
}

}  // namespace ioswitch
