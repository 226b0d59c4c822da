#include "cli/text_encoder.h"

#include <windows.h>

#include <charconv>
#include <climits>

namespace ioswitch {

namespace {

constexpr UINT kUtf8 = 65001;

// "CP" and the number, as the console device names its code pages (and iconv knows them).
UINT code_page_of(const std::string& charset) {
  const Text name = from_ascii(charset);
  if (equals_ignoring_ascii_case(name, u"UTF-8")) return kUtf8;
  if (!starts_with_ignoring_ascii_case(name, u"CP")) return 0;
  UINT page = 0;
  const char* digits = charset.data() + 2;
  const char* end = charset.data() + charset.size();
  const auto [stop, error] = std::from_chars(digits, end, page);
  return error == std::errc() && stop == end ? page : 0;
}

}  // namespace

// The charset is "CP" with a Windows code page number in decimal, or "UTF-8". WideCharToMultiByte chooses a
// best-fit substitute where the code page has one, else the code page's default character.
struct TextEncoder::Converter {
  UINT code_page;
};

TextEncoder::TextEncoder(const std::string& charset) : utf8_(code_page_of(charset) == kUtf8) {
  const UINT page = code_page_of(charset);
  if (!utf8_ && page != 0 && ::IsValidCodePage(page)) converter_ = std::make_unique<Converter>(Converter{page});
}

TextEncoder::~TextEncoder() = default;

void TextEncoder::convert(TextView text, std::string& out) {
  while (!text.empty()) {
    std::size_t units = std::min<std::size_t>(text.size(), INT_MAX / 8);
    // Never between the halves of a surrogate pair.
    if (units < text.size() && (text[units - 1] & 0xFC00) == 0xD800) --units;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(units);
    const int length = ::WideCharToMultiByte(converter_->code_page, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (length > 0) {
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(length));
      ::WideCharToMultiByte(converter_->code_page, 0, wide, count, out.data() + at, length, nullptr, nullptr);
    }
    text.remove_prefix(units);
  }
}

// WideCharToMultiByte ends every call in the initial shift state (UTF-7 included).
void TextEncoder::finish(std::string&) {}

}  // namespace ioswitch
