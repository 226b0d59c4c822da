#include "cli/text_encoder.h"

#include <windows.h>

#include <charconv>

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

void TextEncoder::convert(TextView text, ByteSink& out) {
  // In pieces whose bytes fit one hand-over: no code page takes more than eight bytes a unit.
  constexpr std::size_t kUnits = ByteSink::kMostBytesAtOnce / 8;
  char bytes[ByteSink::kMostBytesAtOnce];
  while (!text.empty()) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    std::size_t units = piece_length(text, kUnits);
    int length = 0;
    // Should a code page take more after all, the piece is halved until its bytes fit.
    while ((length = ::WideCharToMultiByte(converter_->code_page, 0, wide, static_cast<int>(units), bytes,
                                           static_cast<int>(sizeof bytes), nullptr, nullptr)) == 0 &&
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && units > 2)
      units = piece_length(text, units / 2);
    if (length > 0) out.put(std::string_view(bytes, static_cast<std::size_t>(length)));
    text.remove_prefix(units);
  }
}

// WideCharToMultiByte ends every call in the initial shift state (UTF-7 included).
void TextEncoder::finish_shift(ByteSink*) {}

}  // namespace ioswitch
