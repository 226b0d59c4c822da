#include "cli/password_file.h"

#include <algorithm>

namespace ioswitch {

namespace {

bool blank_or_tab(char32_t c) { return c == u' ' || c == u'\t'; }

// The first line of a sequence of units, without its line end and trailing blanks and tabs.
template <typename View>
View first_line(View units) {
  const auto line_feed = units.find(typename View::value_type('\n'));
  if (line_feed != View::npos) {
    units = units.substr(0, line_feed);
    if (!units.empty() && units.back() == typename View::value_type('\r')) units.remove_suffix(1);
  }
  while (!units.empty() && blank_or_tab(static_cast<char32_t>(units.back()))) units.remove_suffix(1);
  return units;
}

}  // namespace

bool holds_first_line(std::string_view bytes, std::size_t from) {
  if (!bytes.starts_with("\xFF\xFE")) return bytes.find('\n', from) != std::string_view::npos;
  // Units begin at even places; one cut in two before `from` is looked at again.
  for (std::size_t at = std::max<std::size_t>(2, from - from % 2); at + 1 < bytes.size(); at += 2)
    if (bytes[at] == '\n' && bytes[at + 1] == '\0') return true;
  return false;
}

Text password_line(std::string_view bytes, const std::function<Text(std::string_view)>& decode_other) {
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    Text units;
    assign_utf16(bytes, false, units);
    return Text(first_line(TextView(units)));
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string_view line = first_line(bytes);
  // Valid UTF-8 is exactly what decodes without a replacement and encodes back the same.
  Text text = from_utf8(line);
  if (to_utf8(text) != line) text = decode_other(line);
  return text;
}

}  // namespace ioswitch
