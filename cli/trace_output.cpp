#include "cli/trace_output.h"

#include <exception>

#include "exchange/body/utf8_conversions.h"
#include "exchange/body/utf8_validation.h"

namespace ioswitch {

[[gnu::cold]] void StandardErrorTrace::write_line(TextView line) noexcept {
  try {
    write_error_line(standard_error_, line);
  } catch (...) {
    // A trace that cannot be written changes nothing.
  }
}

namespace {

// The implementation chosen on this processor: the first of those it offers.
[[gnu::cold]] Text implementation_text(const char* name) {
  const Text implementation = from_ascii(name);
  if (implementation == u"generic") return u"mit der allgemeinen Schleife (generic)";
  return u"in Bl\u00F6cken (" + implementation + u")";
}

}  // namespace

[[gnu::cold]] void trace_program() {
  trace(u"ioswitch " IOSWITCH_VERSION_TEXT u", gebaut f\u00FCr " IOSWITCH_SYSTEM_TEXT u" auf " IOSWITCH_PROCESSOR_TEXT);
  trace(u"R\u00FCmpfe auf diesem Prozessor: Umwandlung " +
        implementation_text(conversions_for_this_processor().front().name) + u", UTF-8-Pr\u00FCfung " +
        implementation_text(validations_for_this_processor().front().name));
  trace(u"Einstellung " + Text(kTraceVariable) + u"=\"on\"");
}

}  // namespace ioswitch
