#include "cli/exit_status.h"

#include <algorithm>

namespace ioswitch {

namespace {

// A kind raised by the connection step reached nothing; raised once the request went out, the
// device may have switched. A kind that cannot arise in one of the two phases still gets the
// status that is safe there (never "not reached" after a byte was sent).
constexpr OutcomeRow kRows[] = {
    // The connection step: socket, bind, name lookup, connect; the sockets support.
    {u"EIdSocketError", kNotReached, kReplyIncomplete},
    {u"EIdNotASocket", kNotReached, kReplyIncomplete},
    {u"EIdConnectTimeout", kNotReached, kReplyIncomplete},
    {u"EIdHostRequired", kNotReached, kReplyIncomplete},
    {u"EIdPortRequired", kNotReached, kReplyIncomplete},
    {u"EIdCouldNotBindSocket", kNotReached, kReplyIncomplete},
    {u"EIdStackInitializationFailed", kNotReached, kReplyIncomplete},
    {u"EIdWinsockStubError", kNotReached, kReplyIncomplete},
    // A TLS setting or check that stops the run; once sending, a TLS record that is not TLS.
    {u"ETLSError", kNotSent, kReplyIncomplete},
    // The reply: none came whole. While connecting, only the TLS handshake reads, and the
    // device's close in its middle reached nothing.
    {u"EIdReadTimeout", kNotReached, kReplyIncomplete},
    {u"EIdConnClosedGracefully", kNotReached, kReplyIncomplete},
    {u"EIdReadLnMaxLineLengthExceeded", kNotReached, kReplyIncomplete},
    // The device's word.
    {u"EIdHTTPProtocolException", kRefused, kRefused},
    {u"EIdInvalidAlgorithm", kRefused, kRefused},
    // Everything else.
    {u"EOutOfMemory", kOtherFailure, kOtherFailure},
    {u"EOSError", kOtherFailure, kOtherFailure},
    {u"EInOutError", kOtherFailure, kOtherFailure},
    {u"EIdException", kOtherFailure, kOtherFailure},
    {u"Exception", kOtherFailure, kOtherFailure},
};

}  // namespace

std::span<const OutcomeRow> outcome_rows() { return kRows; }

ExitStatus failure_status(TextView kind_name, bool request_begun) {
  const auto* row =
      std::find_if(std::begin(kRows), std::end(kRows), [&](const OutcomeRow& r) { return r.kind_name == kind_name; });
  if (row == std::end(kRows)) return kOtherFailure;
  return request_begun ? row->once_sending : row->while_connecting;
}

ExitStatus reply_status(std::int32_t status_code) {
  return status_code >= 200 && status_code <= 299 ? kSwitched : kRefused;
}

}  // namespace ioswitch
