/*
 * Looks up, replaces and takes apart header fields kept as a list of lines, where one field may
 * run over several lines. Lookups match names without regard to ASCII case and join the
 * continuation lines into one value. Parameters are then found by cutting such a value at
 * semicolons outside quotes and unquoting what follows the equals sign. The pieces in between are
 * views into the caller's value, while the results are texts of their own.
 */
#include "exchange/message/header_fields.h"

#include <utility>

namespace ioswitch {

namespace {

bool line_has_name(const HeaderLine& line, TextView name) {
  return line.has_name() && equals_ignoring_ascii_case(line.name(), name);
}

// Each continuation line joins the value so far, trimmed, with one blank and its own trimmed
// text. The value grows in place: trimming its end only shortens it, and its start can hold
// blanks only while it is a blank and one line's text, so every character is copied a bounded
// number of times however many lines there are.
Text value_at(const HeaderLines& lines, std::size_t index) {
  Text value(trim_left(lines[index].value()));
  for (std::size_t k = index + 1; k < lines.size() && lines[k].continues_value(); ++k) {
    const TextView kept = trim(value);
    // An unchanged start means only the end was trimmed, so shortening is enough. Otherwise `kept`
    // points into `value`, and a new text is built from it before the old one goes.
    if (kept.data() == value.data()) value.resize(kept.size());
    else value = Text(kept);
    value += u' ';
    value += trim(lines[k]);
  }
  // A blank last continuation line leaves the joining blank at the end, which this removes.
  return Text(trim(value));
}

struct Parameter {
  Text name;
  Text value;
};

// Splits "type; a=b; c="d;e"" into the leading item and its parameters, honouring quotes.
std::vector<TextView> split_items(TextView value) {
  std::vector<TextView> items;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    // Skips the escaped character, so that in "x\";y" neither the inner quote nor the semicolon
    // ends anything.
    if (quoted && c == u'\\') {
      ++i;
    } else if (c == u'"') {
      quoted = !quoted;
    } else if (c == u';' && !quoted) {
      items.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last item has no semicolon after it; adding it here means even an empty value gives one
  // item, which content_type_of relies on when it reads items[0].
  items.push_back(value.substr(start));
  return items;
}

Parameter parameter_of(TextView item) {
  const auto eq = item.find(u'=');
  // An item without an equals sign is a name with an empty value.
  if (eq == TextView::npos) return {Text(trim(item)), Text()};
  return {Text(trim(item.substr(0, eq))), unquote(item.substr(eq + 1))};
}

TextView main_type(TextView media_type) {
  const auto semicolon = media_type.find(u';');
  return trim(media_type.substr(0, semicolon == TextView::npos ? media_type.size() : semicolon));
}

bool ends_with_ignoring_ascii_case(TextView text, TextView suffix) {
  return text.size() >= suffix.size() && equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// The colon is searched in text_, not in the moved-from parameter, so text_ has to be declared
// before colon_.
HeaderLine::HeaderLine(Text line) : text_(std::move(line)), colon_(text_.find(u':')) {}

// Text without a leading quote is returned trimmed. Quoted text ends at the first unescaped quote,
// dropping what follows, or at the end if none closes it; a lone final backslash is kept.
Text unquote(TextView value) {
  value = trim(value);
  if (value.empty() || value[0] != u'"') return Text(value);
  Text out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c == u'"') break;
    if (c == u'\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

std::optional<Text> header_value(const HeaderLines& lines, TextView name) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (line_has_name(lines[i], name)) return value_at(lines, i);
  return std::nullopt;
}

std::vector<Text> header_values(const HeaderLines& lines, TextView name) {
  std::vector<Text> values;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (line_has_name(lines[i], name)) values.push_back(value_at(lines, i));
  return values;
}

// Replaces the first field of that name, or appends one if there is none; an empty value removes
// that field instead. Later fields with the same name stay.
void set_header(HeaderLines& lines, TextView name, TextView value) {
  Text line(name);
  line += u": ";
  line += value;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!line_has_name(lines[i], name)) continue;
    // The replaced line takes its continuation lines with it.
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].continues_value()) ++end;
    // Erasing the lines behind i first leaves index i valid for the step after.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (value.empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    else lines[i] = std::move(line);
    return;
  }
  if (!value.empty()) lines.push_back(std::move(line));
}

std::optional<Text> header_parameter(TextView value, TextView name) {
  const auto items = split_items(value);
  // Item 0 is the leading value, not a parameter.
  for (std::size_t i = 1; i < items.size(); ++i) {
    Parameter p = parameter_of(items[i]);
    if (equals_ignoring_ascii_case(p.name, name)) return std::move(p.value);
  }
  return std::nullopt;
}

// Moves the first charset out of the media type and keeps the other parameters as written:
// text/html; charset="utf-8"; level=1 gives "text/html; level=1" and "utf-8".
ContentType content_type_of(const std::optional<Text>& value) {
  ContentType result;
  if (!value || value->empty()) return result;
  const auto items = split_items(*value);
  result.media_type = Text(trim(items[0]));
  bool has_charset = false;
  for (std::size_t i = 1; i < items.size(); ++i) {
    Parameter p = parameter_of(items[i]);
    if (!has_charset && equals_ignoring_ascii_case(p.name, u"charset")) {
      result.charset = std::move(p.value);
      has_charset = true;
      continue;
    }
    result.media_type += u"; ";
    result.media_type += trim(items[i]);
  }
  // A flag rather than a test for emptiness, so a charset given as empty also rules out the
  // defaults below.
  if (has_charset) return result;
  const TextView type = main_type(result.media_type);
  if (!starts_with_ignoring_ascii_case(type, u"text/")) return result;
  const TextView subtype = type.substr(5);
  const bool xml = equals_ignoring_ascii_case(subtype, u"xml") ||
                   equals_ignoring_ascii_case(subtype, u"xml-external-parsed-entity") || has_xml_subtype_suffix(type);
  result.charset = xml ? u"us-ascii" : u"ISO-8859-1";
  return result;
}

// A pattern with a slash must equal the whole type. One without must be the entire part before the
// slash: "text" matches text/html but not textual/html.
bool media_type_is(TextView media_type, TextView pattern) {
  const TextView type = main_type(media_type);
  if (pattern.find(u'/') != TextView::npos) return equals_ignoring_ascii_case(type, pattern);
  return type.size() > pattern.size() && type[pattern.size()] == u'/' && starts_with_ignoring_ascii_case(type, pattern);
}

bool has_xml_subtype_suffix(TextView media_type) {
  const TextView type = main_type(media_type);
  const auto slash = type.find(u'/');
  return slash != TextView::npos && ends_with_ignoring_ascii_case(type.substr(slash + 1), u"+xml");
}

}  // namespace ioswitch
