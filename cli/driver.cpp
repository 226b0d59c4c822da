#include "cli/driver.h"

#include <cstdint>
#include <exception>
#include <new>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/last_resort.h"
#include "cli/password_file.h"
#include "common/failures.h"
#include "common/trace.h"
#include "exchange/body/body_decoder.h"
#include "exchange/http_client.h"

namespace ioswitch {

namespace {

// Writes the pieces and a line end, and raises the failure of a write that did not succeed.
template <typename... Pieces>
void write_line(Console& console, Pieces&&... pieces) {
  (console.write(pieces), ...);
  console.end_line();
  console.check();
}

// Standard output as the trace sees it: every byte is counted on its way.
class CountingDevice final : public ConsoleDevice {
 public:
  explicit CountingDevice(ConsoleDevice& device) : device_(device) {}
  Kind kind() override { return device_.kind(); }
  std::string charset() override { return device_.charset(); }
  int write(std::string_view bytes) override {
    written += bytes.size();
    return device_.write(bytes);
  }
  std::uint64_t written = 0;

 private:
  ConsoleDevice& device_;
};

void report(Console& console, const Exception& failure) {
  if (tracing()) trace_made([&] { return u"Bericht: " + failure.kind_name() + u": " + failure.message(); });
  write_line(console, failure.kind_name(), TextView(u": "), failure.message());
}

// Every failure from the scan to the written body is reported here as one line. A failure
// of that report line leaves, and so does anything raised that is not a failure.
// Returns the status of the outcome (cli/exit_status.h).
ExitStatus run_guarded(const std::vector<Text>& arguments, Connector& connector, Console& console,
                       const RunOptions& options, const CountingDevice& counted) {
  std::optional<HttpClient> client;
  bool reading_settings = false;
  const auto phase = [&] {
    if (reading_settings) return RunPhase::kReadingSettings;
    return client && client->request_begun() ? RunPhase::kSending : RunPhase::kConnecting;
  };
  try {
    // The console's room and encoder are taken first, while memory is plentiful: once the
    // body is held, printing it needs no more.
    console.open();
    Settings settings = scan(arguments);
    // The password is masked in every line of the trace from here on; one from the file once
    // it has been read.
    if (settings.pwd_given || options.password_file.empty()) set_trace_password(settings.pwd);
    if (!has_required_settings(settings)) {
      write_line(console, TextView(kUsageText));
      return kUsage;
    }
    if (!options.password_file.empty() && !settings.pwd_given) {
      reading_settings = true;
      if (tracing()) trace_made([&] { return u"Passwort: aus der Datei \"" + options.password_file + u"\""; });
      settings.pwd = read_password_file(options.password_file);
      reading_settings = false;
      set_trace_password(settings.pwd);
    } else if (tracing()) {
      trace(settings.pwd_given ? u"Passwort: aus dem Argument pwd=" : u"Passwort: keines");
    }
    client.emplace(connector, options.read_limit);
    // The body is printed as it is decoded, piece by piece, into the room the console took
    // when it opened: no piece may need more.
    static_assert(Console::kHeldPieceUnits >= BodyDecoder::kPieceBytes + BodyDecoder::kPieceSlack,
                  "the console's held room covers a body's longest piece");
    if (std::optional<EncodedBody> body = client->get(request_url(settings))) {
      BodyDecoder decoder(body->bytes, body->decoding);
      const std::uint64_t written_before = counted.written;
      write_line(console, decoder);
      if (tracing())
        trace_made([&] {
          return u"Rumpf: " + decimal(static_cast<std::int64_t>(body->bytes.size())) + u" Bytes empfangen, " +
                 decimal(static_cast<std::int64_t>(counted.written - written_before)) +
                 u" Bytes auf die Standardausgabe geschrieben (mit dem Zeilenende)";
        });
    }
    return reply_status(client->status_code());
  } catch (const Exception& failure) {
    report(console, failure);
    return failure_status(failure.kind_name(), phase());
  } catch (const std::bad_alloc&) {
    // Running out of memory is one more failure to report. Whatever held much memory was
    // released on the way here; the report line needs only a few small blocks.
    report(console, EOutOfMemory(kOutOfMemory));
    return failure_status(u"EOutOfMemory", phase());
  }
}

// The address in the last-resort report: where the guarded block begins. The report's fixed form
// has room for eight hex digits, so a 64-bit address keeps its low 32 bits; the value only says
// "in this program" and is never looked up, so the cut loses nothing a reader uses.
std::uint32_t report_address() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&run_guarded)); }

[[gnu::cold]] Text outcome_meaning(int status) {
  switch (status) {
    case kSwitched: return u"das Ger\u00E4t hat geschaltet";
    case kLastResort: return u"ein Fehler entkam dem Ablauf (der Bericht der letzten Instanz)";
    case kUsage: return u"der Aufruf war unvollst\u00E4ndig, nichts wurde gesendet";
    case kRefused: return u"das Ger\u00E4t hat geantwortet und nicht angenommen";
    case kNotReached: return u"das Ger\u00E4t wurde nicht erreicht";
    case kOtherFailure: return u"ein anderer Fehler: ob geschaltet wurde, ist unbekannt";
    case kReplyIncomplete:
      return u"die Anfrage ging hinaus, aber keine ganze Antwort kam: das Ger\u00E4t hat vielleicht geschaltet";
    case kSettingUnusable:
      return u"eine Einstellung oder die TLS-Pr\u00FCfung beendete den Lauf, nichts wurde gesendet";
  }
  return {};
}

// The exit status and what it says, with and without IOSWITCH_EXIT_STATUS=outcome.
[[gnu::cold]] void trace_outcome(int status, int outcome, bool outcome_status) noexcept {
  trace_made([&] {
    const Text meaning = decimal(outcome) + u" (" + outcome_meaning(outcome) + u")";
    if (outcome_status)
      return u"Exit-Status " + meaning + u"; ohne IOSWITCH_EXIT_STATUS=outcome w\u00E4re er " +
             decimal(outcome == kLastResort ? kLastResort : 0);
    return u"Exit-Status " + decimal(status) + u"; mit IOSWITCH_EXIT_STATUS=outcome w\u00E4re er " + meaning;
  });
}

using LastResortWriter = void (*)(ConsoleDevice&, const Exception*, TextView, std::uint32_t) noexcept;

int report_escaped_by(LastResortWriter write, ConsoleDevice& standard_error, TextView program_name) noexcept {
  try {
    // Raised again as it is: that needs no memory.
    if (std::current_exception()) throw;
    write(standard_error, nullptr, program_name, report_address());
  } catch (const Exception& failure) {
    write(standard_error, &failure, program_name, report_address());
  } catch (...) {
    write(standard_error, nullptr, program_name, report_address());
  }
  return kLastResort;
}

}  // namespace

int report_escaped(ConsoleDevice& standard_error, TextView program_name) noexcept {
  return report_escaped_by(write_last_resort, standard_error, program_name);
}

int report_escaped_as_ascii(ConsoleDevice& standard_error, TextView program_name) noexcept {
  // The runtime ends the program with no object handled only where it found no room to make
  // one: memory ran out.
  if (!std::current_exception()) {
    write_out_of_memory_as_ascii(standard_error, program_name, report_address());
    return kLastResort;
  }
  return report_escaped_by(write_last_resort_as_ascii, standard_error, program_name);
}

int run_program(const std::vector<Text>& arguments, Connector& connector, ConsoleDevice& standard_output,
                ConsoleDevice& standard_error, TextView program_name, const RunOptions& options) {
  CountingDevice counted(standard_output);
  Console console(tracing() ? counted : standard_output);
  ExitStatus outcome = kSwitched;
  try {
    outcome = run_guarded(arguments, connector, console, options, counted);
  } catch (...) {
    console.write_out_at_end();
    if (tracing()) trace_outcome(kLastResort, kLastResort, options.outcome_status);
    return report_escaped(standard_error, program_name);
  }
  console.write_out_at_end();
  if (tracing()) trace_outcome(options.outcome_status ? outcome : 0, outcome, options.outcome_status);
  return options.outcome_status ? outcome : 0;
}

}  // namespace ioswitch
