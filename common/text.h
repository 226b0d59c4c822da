// Text helpers shared by the command line and the exchange.
// Texts are UTF-16 code units; every search, length and case rule works on units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/unicode.h"

namespace ioswitch {

using Text = std::u16string;
using TextView = std::u16string_view;

// The length of the first piece of a text cut into pieces of about `units` units: at most
// `units`, one less where the piece would end between the halves of a pair, and never 0 for
// a text that is not empty (a pair then makes a piece of two).
std::size_t piece_length(TextView text, std::size_t units);

// Case mapping of the ASCII letters only, whatever the locale.
Text ascii_lower(TextView text);
Text ascii_upper(TextView text);
bool equals_ignoring_ascii_case(TextView a, TextView b);
bool starts_with_ignoring_ascii_case(TextView text, TextView prefix);

// Removes characters up to U+0020 (blanks and control characters).
TextView trim(TextView text);
TextView trim_left(TextView text);
TextView trim_right(TextView text);

// Bytes 0x00..0x7F as themselves, every other byte U+FFFD; used for literals and protocol text.
Text from_ascii(std::string_view bytes);
// Each byte becomes the character with the same code (0..255).
Text from_latin1(std::string_view bytes);
// The same, and each pair of bytes as one UTF-16 unit (an odd last byte dropped), in place of
// `out`'s text, within its capacity where the text fits: the pieces of a body, one after the
// other, use the same room.
void assign_ascii(std::string_view bytes, Text& out);
void assign_latin1(std::string_view bytes, Text& out);
void assign_utf16(std::string_view bytes, bool big_endian, Text& out);
// Strict UTF-8 decoding; every invalid sequence becomes U+FFFD.
Text from_utf8(std::string_view bytes);
// UTF-8 encoding; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(TextView text);
void append_utf8(TextView text, std::string& out);
// The same written at `out`, which has room for three bytes a unit; returns the end.
char* put_utf8(TextView text, char* out);
// Strict UTF-8 decoding appended to `out`, as from_utf8 gives it: no more than a unit a byte.
void append_from_utf8(std::string_view bytes, Text& out);

// Decimal digits with a minus sign when negative, without grouping.
Text decimal(std::int64_t value);

}  // namespace ioswitch
