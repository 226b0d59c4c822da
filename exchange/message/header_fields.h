// Reading values out of a reply's header lines, as received.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/text.h"

namespace ioswitch {

using HeaderLines = std::vector<Text>;

// Header lines kept for one reply, trailer lines of a chunked body included.
inline constexpr std::size_t kMaxHeaderLines = 255;

// The value of the first line named `name` (compared without regard to ASCII case),
// with its continuation lines joined by one blank; nullopt when no line has the name.
std::optional<Text> header_value(const HeaderLines& lines, TextView name);
// Every value of lines named `name`, in order (for authentication challenges).
std::vector<Text> header_values(const HeaderLines& lines, TextView name);
// Replaces the first line named `name` with "name: value", or appends it;
// an empty value removes that line instead.
void set_header(HeaderLines& lines, TextView name, TextView value);

// A value trimmed and, when it begins with a quote mark, taken up to the closing one,
// backslash escapes removed.
Text unquote(TextView value);

// A parameter of a header value such as `text/html; charset="utf-8"`, quotes removed;
// nullopt when the value has no such parameter.
std::optional<Text> header_parameter(TextView value, TextView name);

struct ContentType {
  Text media_type;  // the value without its charset parameter
  Text charset;     // the charset parameter, or the "text" default; empty means byte per character
};
ContentType content_type_of(const std::optional<Text>& value);

// Compares the media type up to its first ";" without regard to case; a pattern
// without "/" matches every subtype of that type.
bool media_type_is(TextView media_type, TextView pattern);
// Whether the subtype, up to the first ";", ends in "+xml" (without regard to case).
bool has_xml_subtype_suffix(TextView media_type);

}  // namespace ioswitch
