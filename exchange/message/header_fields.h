// A reply's header lines, as received and split once into name and value, and reading values
// out of them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/text.h"

namespace ioswitch {

// One header or trailer line, kept as received and split at its first ":" when it is made:
// the name is the text before that colon, exactly as received, and the value the text after
// it. A line without a colon has no name; a line that begins with a blank or a tab continues
// the value of the line before it.
class HeaderLine {
 public:
  HeaderLine(Text line);                                        // NOLINT: a line as received
  HeaderLine(TextView line) : HeaderLine(Text(line)) {}         // NOLINT: a line as received
  HeaderLine(const char16_t* line) : HeaderLine(Text(line)) {}  // NOLINT: a line as received

  const Text& text() const { return text_; }
  operator TextView() const { return text_; }  // NOLINT: the line as received

  bool has_name() const { return colon_ != Text::npos; }
  TextView name() const { return TextView(text_).substr(0, colon_); }
  TextView value() const { return has_name() ? TextView(text_).substr(colon_ + 1) : TextView(); }
  bool continues_value() const { return !text_.empty() && (text_[0] == u' ' || text_[0] == u'\t'); }

  bool operator==(const HeaderLine& other) const { return text_ == other.text_; }

 private:
  Text text_;
  std::size_t colon_;
};

using HeaderLines = std::vector<HeaderLine>;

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
