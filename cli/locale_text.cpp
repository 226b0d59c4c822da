#include "cli/locale_text.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "common/iconv_decoding.h"

namespace ioswitch {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Whether the text holds a surrogate pair at `at`.
bool is_surrogate_pair(TextView text, std::size_t at) {
  return at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 && (text[at + 1] & 0xFC00) == 0xDC00;
}

}  // namespace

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

Text decode_bytes(std::string_view bytes, const std::string& charset) {
  if (is_utf8_charset(charset)) return from_utf8(bytes);
  if (auto text = decode_with_iconv(bytes, charset.c_str())) return std::move(*text);
  // An unknown set still gives every ASCII byte; the rest cannot be read.
  return from_ascii(bytes);
}

TextEncoder::TextEncoder(const std::string& charset) : utf8_(is_utf8_charset(charset)) {
  if (!utf8_) converter_ = iconv_open((charset + "//TRANSLIT").c_str(), kNativeUtf16);
}

TextEncoder::~TextEncoder() {
  if (converter_ != kNoConverter) iconv_close(converter_);
}

void TextEncoder::append(TextView text, std::string& out) {
  append_piece(text, out);
  finish(out);
}

void TextEncoder::append_piece(TextView text, std::string& out) {
  if (utf8_) {
    append_utf8(text, out);
    return;
  }
  if (converter_ == kNoConverter) {
    for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return;
  }
  // iconv reads the text where it stands; it never writes to its input.
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  std::size_t in_left = text.size() * sizeof(char16_t);
  char chunk[1024];
  while (in_left > 0) {
    char* next = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t done = iconv(converter_, &in, &in_left, &next, &out_left);
    out.append(chunk, sizeof chunk - out_left);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character without any substitute (or an unpaired surrogate) becomes one "?".
      out.push_back('?');
      const std::size_t at = text.size() - in_left / sizeof(char16_t);
      const std::size_t skip = (is_surrogate_pair(text, at) ? 2 : 1) * sizeof(char16_t);
      in += skip;
      in_left -= skip;
      iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

void TextEncoder::finish(std::string& out) {
  if (utf8_ || converter_ == kNoConverter) return;
  // Flush any shift state back to the initial one.
  char chunk[1024];
  char* next = chunk;
  std::size_t out_left = sizeof chunk;
  iconv(converter_, nullptr, nullptr, &next, &out_left);
  out.append(chunk, sizeof chunk - out_left);
}

}  // namespace ioswitch
