#include "cli/password_file.h"

#include <windows.h>

#include "cli/console.h"
#include "common/failures.h"

namespace ioswitch {

namespace {

// The system's error number: 2 not found, 3 path not found, 5 access denied, as the console
// reports its own failed writes.
[[noreturn]] void raise_last_file_error() {
  const int code = static_cast<int>(::GetLastError());
  throw EInOutError(code, console_error_message(code));
}

// Bytes in the ANSI code page, the one a file saved by an older Windows editor is in.
Text from_ansi(std::string_view bytes) {
  if (bytes.empty()) return Text();
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  Text text(static_cast<std::size_t>(length), u'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}

struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() { ::CloseHandle(handle); }
};

}  // namespace

Text read_password_file(TextView path) {
  const Text name(path);
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) raise_last_file_error();
  const OwnedHandle owned{handle};
  std::string bytes;
  char buffer[4096];
  for (std::size_t looked_at = 0; bytes.size() < kPasswordFileLimit && !holds_first_line(bytes, looked_at);) {
    looked_at = bytes.size();
    DWORD read = 0;
    if (!::ReadFile(owned.handle, buffer, sizeof buffer, &read, nullptr)) {
      // A pipe whose writer has gone has come to its end.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      raise_last_file_error();
    }
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  return password_line(bytes, from_ansi);
}

}  // namespace ioswitch
