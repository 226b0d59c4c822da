// The character set of the user's locale, and conversions between it and texts.
// Arguments come in and console bytes go out through these.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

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

// Bytes of a character set to text; bytes that do not decode become U+FFFD.
Text decode_bytes(std::string_view bytes, const std::string& charset);

// Text to the bytes of one character set, chosen once. A character the set lacks becomes
// its best-fit substitute where the converter has one, else "?". UTF-8 needs no converter.
class TextEncoder {
 public:
  explicit TextEncoder(const std::string& charset);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  // Appends the bytes of the text to out, ending in the set's initial shift state.
  void append(TextView text, std::string& out);
  // The same for a text given in pieces: each piece in turn, then finish. A piece must not
  // end between the two halves of a surrogate pair.
  void append_piece(TextView piece, std::string& out);
  void finish(std::string& out);

 private:
  bool utf8_;
  iconv_t converter_ = reinterpret_cast<iconv_t>(-1);  // none: 7-bit ASCII with "?"
};

}  // namespace ioswitch
