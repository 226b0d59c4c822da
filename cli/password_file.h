// The password from a file (IOSWITCH_PASSWORD_FILE), so that it never stands on the command
// line, where every local user can read it while a slow device answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The most of a file that is read: far more than any password line.
inline constexpr std::size_t kPasswordFileLimit = 1 << 20;

// The file's first line as the password. A UTF-8 byte-order mark is dropped; a UTF-16LE mark
// (FF FE) means the file is UTF-16LE. The line end (LF or CR LF) and the blanks and tabs at
// the end of the line are dropped, nothing else. Without a UTF-16 mark the line is UTF-8 when
// all of it is valid UTF-8, otherwise text in the system's own character set (`decode_other`).
Text password_line(std::string_view bytes, const std::function<Text(std::string_view)>& decode_other);

// Whether `bytes`, the start of a file, hold the end of its first line already (LF; after a
// UTF-16LE mark the unit LF), looking from `from` on, where the bytes before were looked at
// already. Reading stops there: a writer that keeps a pipe open must not hold the run.
bool holds_first_line(std::string_view bytes, std::size_t from);

// Reads the file at `path` (at most kPasswordFileLimit bytes, and no more once its first line
// has come) and returns its password line.
// A file that cannot be read raises EInOutError with the code and text the console uses for
// the same condition. Each system has its own.
Text read_password_file(TextView path);

}  // namespace ioswitch
