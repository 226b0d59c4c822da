// The last-resort report of what escapes the driver's guarded block, on standard error. It is
// written whatever is left: where memory or the character set's converter cannot be had, as
// ASCII bytes straight from a fixed buffer.
#pragma once

#include <cstdint>

#include "cli/console.h"
#include "common/failures.h"
#include "common/text.h"

namespace ioswitch {

// "Exception <kind> in Modul <program> bei <address>." CR LF, the message with a full stop,
// CR LF; cut at 1,024 characters.
Text last_resort_text(TextView kind_name, TextView program_name, std::uint32_t address, TextView message);

// Writes the report of the object being handled, `failure` when it is one of ours (else null),
// in one write, in the device's character set, followed by CR LF. Where that cannot be done,
// the same text goes out as ASCII bytes, a question mark for every other character, and the
// kind is read from the object's type. Called only while that object is handled; never raises.
void write_last_resort(ConsoleDevice& device, const Exception* failure, TextView program_name,
                       std::uint32_t address) noexcept;
// The same, straight as ASCII bytes: for where nothing may be raised any more.
void write_last_resort_as_ascii(ConsoleDevice& device, const Exception* failure, TextView program_name,
                                std::uint32_t address) noexcept;
// The report of memory that ran out, straight as ASCII bytes, with no object handled.
void write_out_of_memory_as_ascii(ConsoleDevice& device, TextView program_name, std::uint32_t address) noexcept;

}  // namespace ioswitch
