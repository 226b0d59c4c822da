#include "cli/posix/locale_text.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <optional>

#include "common/posix/iconv_decoding.h"

namespace ioswitch {

std::optional<std::string> locale_name_charset(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  // The C library's own form of the name, by which it finds the locale: letters in lower
  // case, digits, nothing else; a name of digits alone is an ISO one ("de_DE.88591").
  std::string normal;
  bool digits_only = true;
  for (const char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      normal += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      normal += c;
    } else {
      continue;
    }
    digits_only = digits_only && c >= '0' && c <= '9';
  }
  if (normal.empty()) return std::nullopt;
  if (normal == "utf8") return std::string("UTF-8");
  // The converter knows the name as written ("ISO-8859-1", "iso88591", "KOI8-R").
  return digits_only ? "ISO" + std::string(codeset) : std::string(codeset);
}

bool locale_name_is_utf8(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || locale_name_charset(name) == "UTF-8";
}

const std::string& locale_charset() {
  static const std::string charset = [] {
    // Loading the locale costs more than the rest of a switch's start-up; where its name
    // already settles the answer, it is not loaded.
    const char* locale_name = "";
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        locale_name = value;
        break;
      }
    }
    if (locale_name_is_utf8(locale_name)) return std::string("UTF-8");
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
      // The locale is not installed, or memory was too short to load it. The console is
      // still in the set its name gives, which the converter handles without the locale.
      if (auto named = locale_name_charset(locale_name)) return std::move(*named);
      // A name without one ("de_DE") is a locale that may be in any set: where memory is
      // short that is not known, else there is no such locale and the plain one holds.
      require_loading_room();
      return std::string("UTF-8");
    }
    std::string name = nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968") return std::string("UTF-8");
    return name;
  }();
  return charset;
}

bool is_utf8_charset(std::string_view charset) {
  return equals_ignoring_ascii_case(from_ascii(charset), u"UTF-8") ||
         equals_ignoring_ascii_case(from_ascii(charset), u"UTF8");
}

std::vector<Text> decode_arguments(int argc, const char* const* argv, const std::string& charset) {
  std::vector<Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(decode_bytes(argv[i], charset));
  return arguments;
}

Text decode_bytes(std::string_view bytes, const std::string& charset) {
  if (is_utf8_charset(charset)) return from_utf8(bytes);
  if (auto text = decode_with_iconv(bytes, charset.c_str())) return std::move(*text);
  // An unknown set still gives every ASCII byte; the rest cannot be read.
  return from_ascii(bytes);
}

}  // namespace ioswitch
