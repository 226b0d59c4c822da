#include "cli/driver.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/password_file.h"
#include "common/failures.h"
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

void report(Console& console, const Exception& failure) {
  write_line(console, failure.kind_name(), TextView(u": "), failure.message());
}

// Every failure from the scan to the written body is reported here as one line. A failure
// of that report line leaves, and so does anything raised that is not a failure.
// Returns the status of the outcome (cli/exit_status.h).
ExitStatus run_guarded(const std::vector<Text>& arguments, Connector& connector, Console& console,
                       const RunOptions& options) {
  std::optional<HttpClient> client;
  const auto request_begun = [&] { return client && client->request_begun(); };
  try {
    // The console's room and encoder are taken first, while memory is plentiful: once the
    // body is held, printing it needs no more.
    console.open();
    Settings settings = scan(arguments);
    if (!has_required_settings(settings)) {
      write_line(console, TextView(kUsageText));
      return kUsage;
    }
    if (!options.password_file.empty() && !settings.pwd_given) settings.pwd = read_password_file(options.password_file);
    client.emplace(connector, options.read_limit);
    // The body is printed as it is decoded, piece by piece, into the room the console took
    // when it opened: no piece may need more.
    static_assert(Console::kHeldPieceUnits >= BodyDecoder::kPieceBytes + BodyDecoder::kPieceSlack,
                  "the console's held room covers a body's longest piece");
    if (std::optional<EncodedBody> body = client->get(request_url(settings))) {
      BodyDecoder decoder(body->bytes, body->decoding);
      write_line(console, decoder);
    }
    return reply_status(client->status_code());
  } catch (const Exception& failure) {
    report(console, failure);
    return failure_status(failure.kind_name(), request_begun());
  } catch (const std::bad_alloc&) {
    // Running out of memory is one more failure to report. Whatever held much memory was
    // released on the way here; the report line needs only a few small blocks.
    report(console, EOutOfMemory(kOutOfMemory));
    return failure_status(u"EOutOfMemory", request_begun());
  }
}

// The kind name of a raised object that is not a failure.
Text current_exception_kind() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return u"Exception";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  const Text kind = from_latin1(status == 0 && demangled != nullptr ? demangled : type->name());
  std::free(demangled);
  return kind;
}

// The address in the last-resort report: where the guarded block begins. The report's fixed form
// has room for eight hex digits, so a 64-bit address keeps its low 32 bits; the value only says
// "in this program" and is never looked up, so the cut loses nothing a reader uses.
std::uint32_t report_address() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&run_guarded)); }

void report_last_resort(ConsoleDevice& standard_error, TextView kind_name, TextView program_name, TextView message) {
  // Nothing is left to tell of a failure here.
  write_error_line(standard_error, last_resort_text(kind_name, program_name, report_address(), message));
}

}  // namespace

Text last_resort_text(TextView kind_name, TextView program_name, std::uint32_t address, TextView message) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  Text hex(8, u'0');
  for (int i = 7; i >= 0; --i, address >>= 4) hex[i] = kHexDigits[address & 0xF];

  Text text = u"Exception ";
  text += kind_name;
  text += u" in Modul ";
  text += program_name;
  text += u" bei " + hex + u".\r\n";
  text += message;
  if (!message.empty() && message.back() != u'.') text += u".";
  text += u"\r\n";
  if (text.size() > 1024) text.resize(1024);
  return text;
}

int run_program(const std::vector<Text>& arguments, Connector& connector, ConsoleDevice& standard_output,
                ConsoleDevice& standard_error, TextView program_name, const RunOptions& options) {
  Console console(standard_output);
  ExitStatus outcome = kSwitched;
  try {
    outcome = run_guarded(arguments, connector, console, options);
  } catch (const Exception& failure) {
    console.write_out_at_end();
    report_last_resort(standard_error, failure.kind_name(), program_name, failure.message());
    return 1;
  } catch (...) {
    console.write_out_at_end();
    report_last_resort(standard_error, current_exception_kind(), program_name, u"");
    return 1;
  }
  console.write_out_at_end();
  return options.outcome_status ? outcome : 0;
}

}  // namespace ioswitch
