#include "exchange/body/system_converters.h"

#include <windows.h>

#include <climits>

namespace ioswitch {

namespace {

// Code pages that MultiByteToWideChar cannot take although the system lists some of them:
// UTF-16 and UTF-32 belong to managed code only.
bool convertible(int code_page) {
  switch (code_page) {
    case 1200:
    case 1201:
    case 12000:
    case 12001: return false;
    default: return code_page > 0 && ::IsValidCodePage(static_cast<UINT>(code_page));
  }
}

}  // namespace

std::optional<Text> decode_with_system_converter(std::string_view bytes, int code_page) {
  if (!convertible(code_page)) return std::nullopt;
  if (bytes.empty()) return Text();
  if (bytes.size() > INT_MAX) return std::nullopt;
  const UINT page = static_cast<UINT>(code_page);
  const int size = static_cast<int>(bytes.size());
  // Flags 0: the converter's usual replacement of invalid bytes (and the only flags that
  // every code page accepts).
  const int length = ::MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  Text text(static_cast<std::size_t>(length), u'\0');
  ::MultiByteToWideChar(page, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}

}  // namespace ioswitch
