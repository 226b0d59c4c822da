/*
 * Fetches the Windows message for an error number, trims its end and copies it before the system's
 * buffer is freed.
 */
#include "exchange/transport/windows/system_text.h"

#include <windows.h>

namespace ioswitch {

TextView without_trailing_stops(TextView text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.remove_suffix(1);
  return text;
}

Text system_error_text(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the buffer and stores its address in `buffer`, hence the cast; placeholders
  // such as %1 stay unexpanded because no arguments are passed.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  Text text;
  if (length > 0 && buffer != nullptr)
    text = without_trailing_stops(TextView(reinterpret_cast<const char16_t*>(buffer), length));
  if (buffer != nullptr) ::LocalFree(buffer);
  return text;
}

}  // namespace ioswitch
