// The character set of the user's locale, and conversions between it and texts.
// Arguments come in through these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace ioswitch {

// The codeset of the locale named by the environment (LC_ALL, LC_CTYPE, LANG), asked once.
// The plain C/POSIX locale counts as UTF-8, as current tools treat it, so that German
// messages and non-ASCII arguments survive a bare environment (cron, service managers).
// A locale that cannot be loaded is taken at its name's word (locale_name_charset); raises
// std::bad_alloc where its name gives no set and memory was too short to load it.
const std::string& locale_charset();
// The character set a locale's name gives between its dot and any "@" ("de_DE.ISO-8859-1",
// "de_DE.iso88591@euro"), read as the C library reads it, in a form its converter knows:
// "UTF-8" for every spelling of that one. Nothing where the name gives none.
std::optional<std::string> locale_name_charset(std::string_view name);
// Whether a locale name settles on UTF-8 without loading the locale: C, POSIX, the empty
// name, and names whose codeset says UTF-8.
bool locale_name_is_utf8(std::string_view name);

bool is_utf8_charset(std::string_view charset);

// The elements after the program's name, decoded from the given character set.
std::vector<Text> decode_arguments(int argc, const char* const* argv, const std::string& charset);

// Bytes of a character set to text; bytes that do not decode become U+FFFD.
Text decode_bytes(std::string_view bytes, const std::string& charset);

}  // namespace ioswitch
