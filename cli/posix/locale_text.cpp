#include "cli/posix/locale_text.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "common/posix/iconv_decoding.h"

namespace ioswitch {

bool locale_name_is_utf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  return is_utf8_charset(codeset);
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
    std::setlocale(LC_CTYPE, "");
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
