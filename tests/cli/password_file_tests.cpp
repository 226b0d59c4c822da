#include "cli/password_file.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

// Stands for the system's own character set: Latin-1, marked so that its use shows.
Text latin1_marked(std::string_view bytes) { return u"[" + from_latin1(bytes) + u"]"; }

TEST(PasswordLine, FirstLineWithoutLineEndMarksAndTrailingBlanks) {
  struct Case {
    std::string bytes;
    Text password;
  };
  const Case cases[] = {
      {"secret", u"secret"},
      {"secret\n", u"secret"},
      {"secret\r\n", u"secret"},
      {"secret \r\n", u"secret"},  // cmd's `echo secret > file`
      {"secret\t \t\n", u"secret"},
      {"secret\nsecond line\n", u"secret"},
      {" sec ret\n", u" sec ret"},  // blanks before and inside stay
      {"secret\r", u"secret\r"},    // a CR without LF is no line end
      {"se\rcret\r\r\n", u"se\rcret\r"},
      {"", u""},
      {"\n", u""},
      {"\r\nsecond", u""},
      // UTF-8, with and without its byte-order mark
      {"\xEF\xBB\xBFgeheim\xC3\xA4 \r\n", u"geheim\u00E4"},
      {"geheim\xC3\xA4\n", u"geheim\u00E4"},
      {"\xEF\xBB\xBF", u""},
      // not valid UTF-8: the system's character set
      {"geheim\xE4\r\n", u"[geheim\xE4]"},
      {"\xEF\xBB\xBFgeheim\xE4\n", u"[geheim\xE4]"},
      {"\xED\xA0\x80\n", u"[\xED\xA0\x80]"},  // an encoded surrogate is not UTF-8
      // UTF-16LE with its mark (Windows PowerShell 5's `>`)
      {std::string("\xFF\xFEg\0e\0h\0\xE4\0 \0\r\0\n\0x\0", 18), u"geh\u00E4"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\n\0", 8), u"\U0001F600"},
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       u"a"},                                               // an odd last byte is no unit
      {std::string("\xFF\xFE\x0A\x01\n\0", 6), u"\u010A"},  // 0A as a high byte is no LF
  };
  for (const auto& c : cases) EXPECT_EQ(password_line(c.bytes, latin1_marked), c.password) << c.bytes;
}

}  // namespace
}  // namespace ioswitch
