/*
 * Maps the console device interface onto the process's standard handles. The handle is fetched
 * anew for each call and not owned, so nothing here closes it. Both kind and write check it first,
 * and charset relies on kind to choose the code page for standard output.
 */
#include "cli/windows/handle_device.h"

#include <algorithm>

namespace ioswitch {

namespace {

bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

unsigned output_code_page(bool character_device, unsigned console_code_page, unsigned ansi_code_page) {
  return character_device && console_code_page != 0 ? console_code_page : ansi_code_page;
}

HANDLE HandleDevice::handle() const {
  return ::GetStdHandle(role_ == Role::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

ConsoleDevice::Kind HandleDevice::kind() {
  const HANDLE h = handle();
  if (!valid(h)) return Kind::Missing;
  ::SetLastError(NO_ERROR);
  const DWORD type = ::GetFileType(h);
  // FILE_TYPE_UNKNOWN is also a legitimate answer, so only the last error tells a failure from it.
  // That is why the error is cleared before the call.
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Kind::Missing;
  return type == FILE_TYPE_CHAR ? Kind::Character : Kind::Other;
}

std::string HandleDevice::charset() {
  const unsigned page = role_ == Role::Error
                            ? ::GetOEMCP()
                            : output_code_page(kind() == Kind::Character, ::GetConsoleOutputCP(), ::GetACP());
  return "CP" + std::to_string(page);
}

int HandleDevice::write(std::string_view bytes) {
  const HANDLE h = handle();
  if (!valid(h)) return kNoValidOutput;
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so a larger size is cut into pieces of at most 1 GiB instead of
    // being truncated by the cast.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), piece, &written, nullptr)) return static_cast<int>(::GetLastError());
    // A write that takes nothing would repeat for ever; it means the medium is full.
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace ioswitch
