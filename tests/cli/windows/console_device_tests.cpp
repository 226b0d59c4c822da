// The Windows console device and text encoder, in-process: standard output is replaced by
// a file, a pipe, NUL or no handle while a test runs.
#include <windows.h>

#include <gtest/gtest.h>

#include "cli/console.h"
#include "cli/text_encoder.h"
#include "cli/windows/handle_device.h"
#include "tests/support/windows/child_process.h"

namespace ioswitch {
namespace {

using Kind = ConsoleDevice::Kind;

std::string encoded(const std::string& charset, TextView text) {
  std::string bytes;
  TextEncoder(charset).append(text, bytes);
  return bytes;
}

TEST(WindowsTextEncoder, ConvertsToTheCodePageWithSubstitutes) {
  struct Case {
    const char* charset;
    Text text;
    std::string bytes;
  };
  const Case cases[] = {
      {"CP1252", u"Gr\u00FC\u00DF \u20AC", "Gr\xFC\xDF \x80"},
      {"cp850", u"Gr\u00FC\u00DF", "Gr\x81\xE1"},
      {"CP437", u"\u00C4\u00D6\u00DC", "\x8E\x99\x9A"},
      {"CP65001", u"Gr\u00FC\u00DF \u65E5", "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5"},
      {"UTF-8", u"\u00FC", "\xC3\xBC"},
      // no character in the set and no best fit: the code page's default character
      {"CP1252", u"a\u65E5b", "a?b"},
      {"CP437", u"\u20AC", "?"},
      // a code page the system does not have: ASCII passes, the rest is "?"
      {"CP99999", u"a\u00FC", "a?"},
      {"", u"a\u00FC", "a?"},
      {"1252", u"a\u00FC", "a?"},
      {"CP1252x", u"a\u00FC", "a?"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.charset, c.text), c.bytes) << c.charset << ": " << to_utf8(c.text);
}

TEST(WindowsTextEncoder, TextInPiecesGivesTheSameBytes) {
  const Text text = u"Gr\u00FC\u00DFe \U0001F600 \u20AC";
  std::string whole;
  TextEncoder("CP1252").append(text, whole);
  std::string pieces;
  StringSink sink(pieces);
  TextEncoder encoder("CP1252");
  encoder.append_piece(TextView(text).substr(0, 3), sink);
  encoder.append_piece(TextView(text).substr(3, 4), sink);  // ends between the halves of the pair
  encoder.append_piece(TextView(text).substr(7), sink);
  encoder.finish(sink);
  EXPECT_EQ(pieces, whole);
}

TEST(WindowsConsoleDevice, OutputCodePageByKindOfOutput) {
  EXPECT_EQ(output_code_page(true, 850, 1252), 850u);
  EXPECT_EQ(output_code_page(false, 850, 1252), 1252u);
  // no console attached although the output is a character device (NUL): the ANSI code page
  EXPECT_EQ(output_code_page(true, 0, 1252), 1252u);
}

// Puts a handle in place of standard output while it lives.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(HANDLE handle) : saved_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutputAs() { ::SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

HANDLE temporary_file(DWORD access) {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, directory);
  ::GetTempFileNameW(directory, L"ios", 0, name);
  return ::CreateFileW(name, access, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

TEST(WindowsConsoleDevice, KindAndCodePageOfEachOutput) {
  HANDLE file = temporary_file(GENERIC_READ | GENERIC_WRITE | DELETE);
  HANDLE pipe_read, pipe_write;
  ASSERT_TRUE(::CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  struct Case {
    const char* name;
    HANDLE handle;
    Kind kind;
  };
  const Case cases[] = {
      {"file", file, Kind::Other},
      {"pipe", pipe_write, Kind::Other},
      {"NUL", nul, Kind::Character},
      {"no handle", INVALID_HANDLE_VALUE, Kind::Missing},
      {"null handle", nullptr, Kind::Missing},
  };
  const std::string ansi = "CP" + std::to_string(::GetACP());
  for (const auto& c : cases) {
    StandardOutputAs output(c.handle);
    HandleDevice device(HandleDevice::Role::Output);
    EXPECT_EQ(device.kind(), c.kind) << c.name;
    // A file or a pipe takes the ANSI code page.
    if (c.kind == Kind::Other) {
      EXPECT_EQ(device.charset(), ansi) << c.name;
    }
  }
  EXPECT_EQ(HandleDevice(HandleDevice::Role::Error).charset(), "CP" + std::to_string(::GetOEMCP()));
  for (HANDLE h : {file, pipe_read, pipe_write, nul}) ::CloseHandle(h);
}

TEST(WindowsConsoleDevice, WritesEveryByteOrGivesTheSystemsErrorNumber) {
  HANDLE file = temporary_file(GENERIC_READ | GENERIC_WRITE | DELETE);
  {
    StandardOutputAs output(file);
    EXPECT_EQ(HandleDevice(HandleDevice::Role::Output).write("Hallo\r\n"), 0);
  }
  char back[16] = {};
  DWORD n = 0;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  ::ReadFile(file, back, sizeof back, &n, nullptr);
  EXPECT_EQ(std::string(back, n), "Hallo\r\n");
  ::CloseHandle(file);

  // Opened for reading only: the system refuses the write with 5, "Dateizugriff verweigert".
  HANDLE read_only = temporary_file(GENERIC_READ | DELETE);
  {
    StandardOutputAs output(read_only);
    const int code = HandleDevice(HandleDevice::Role::Output).write("x");
    EXPECT_EQ(code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(console_error_message(code), u"Dateizugriff verweigert");
  }
  ::CloseHandle(read_only);

  // A pipe whose reader has gone: the system's own number for it.
  HANDLE pipe_read, pipe_write;
  ASSERT_TRUE(::CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
  ::CloseHandle(pipe_read);
  {
    StandardOutputAs output(pipe_write);
    EXPECT_EQ(HandleDevice(HandleDevice::Role::Output).write("x"), static_cast<int>(testing::gone_pipe_write_error()));
  }
  ::CloseHandle(pipe_write);

  StandardOutputAs none(INVALID_HANDLE_VALUE);
  EXPECT_EQ(HandleDevice(HandleDevice::Role::Output).write("x"), kNoValidOutput);
}

}  // namespace
}  // namespace ioswitch
