// The character set of the user's locale, and conversions between it and texts.
// Arguments come in through these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace ioswitch {

// The codeset of the locale named by the environment (LC_ALL, LC_CTYPE, LANG), asked once.
// The plain C/POSIX locale counts as UTF-8, as current tools treat it, so that German
// messages and non-ASCII arguments survive a bare environment (cron, service managers).
const std::string& locale_charset();
// Whether a locale name settles on UTF-8 without loading the locale: C, POSIX, the empty
// name, and names whose codeset says UTF-8.
bool locale_name_is_utf8(std::string_view name);

bool is_utf8_charset(std::string_view charset);

// The elements after the program's name, decoded from the given character set.
std::vector<Text> decode_arguments(int argc, const char* const* argv, const std::string& charset);

// Bytes of a character set to text; bytes that do not decode become U+FFFD.
Text decode_bytes(std::string_view bytes, const std::string& charset);

}  // namespace ioswitch
