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

// Reading stops once the first line has come, looked at in the pieces it came in.
TEST(PasswordLine, FirstLineHasComeOnceItsLineEndHas) {
  struct Case {
    std::string bytes;
    bool whole;
  };
  const Case cases[] = {
      {"", false},
      {"secret", false},
      {"secret\r", false},
      {"secret\n", true},
      {"\n", true},
      {"\xFF\n", true},  // no UTF-16 mark
      {std::string("\xFF\xFEg\0", 4), false},
      {std::string("\xFF\xFEg\0\r\0\n", 7), false},  // half a unit
      {std::string("\xFF\xFEg\0\r\0\n\0", 8), true},
      {std::string("\xFF\xFE\x0A\x01", 4), false},          // 0A as a high byte is no LF
      {std::string("\xFF\xFE\x01\x0A\x00\x01", 6), false},  // nor across two units
  };
  for (const Case& c : cases) {
    // Whole, and in two pieces at every place.
    EXPECT_EQ(holds_first_line(c.bytes, 0), c.whole) << c.bytes;
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const std::string_view first = std::string_view(c.bytes).substr(0, cut);
      EXPECT_EQ(holds_first_line(first, 0) || holds_first_line(c.bytes, cut), c.whole) << c.bytes << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace ioswitch
