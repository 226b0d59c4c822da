#include "cli/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "cli/posix/descriptor_device.h"
#include "common/failures.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {
namespace {

using testing::FakeConsoleDevice;
using Kind = ConsoleDevice::Kind;

// The failure that check raises, as code and message; {0, ""} when none.
std::pair<int, Text> checked(Console& console) {
  try {
    console.check();
  } catch (const EInOutError& failure) {
    return {failure.code, failure.message()};
  }
  return {0, u""};
}

TEST(Console, ConvertsToTheCharsetAndEndsLinesWithCrLf) {
  struct Case {
    const char* charset;
    Text text;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", u"Gr\u00FC\u00DFe \u65E5 \U0001F600",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5 \xF0\x9F\x98\x80\r\n"},
      {"utf8", u"\u00FC", "\xC3\xBC\r\n"},
      // characters the set lacks: a best fit where the converter knows one, else "?"
      {"ISO-8859-1", u"Gr\u00FC\u00DFe \u65E5 \U0001F600",
       "Gr\xFC\xDF"
       "e ? ?\r\n"},
      {"ISO-8859-1", u"\u20AC", "EUR\r\n"},
      {"ANSI_X3.4-1968", u"\u00FC\u65E5", "??\r\n"},
      // unpaired surrogates
      {"ISO-8859-1", Text{u'a', u'\xD800', u'b', u'\xDC00'}, "a?b?\r\n"},
      {"UTF-8", u"a\xD800", "a\xEF\xBF\xBD\r\n"},
      // UTF-7 ends its run with the last bits of the character before the "?"
      {"UTF-7", u"\u65E5\xD800x", "+ZeU-?x\r\n"},
      // no converter for the set: ASCII passes, the rest is "?"
      {"NO-SUCH-CHARSET", u"a\u00FC", "a?\r\n"},
  };
  for (const auto& c : cases) {
    FakeConsoleDevice device(Kind::Other, c.charset);
    Console console(device);
    console.write(c.text);
    console.end_line();
    console.write_out_at_end();
    EXPECT_EQ(device.all(), c.bytes) << c.charset << ": " << to_utf8(c.text);
  }
}

TEST(Console, CharacterOutsideTheBmpAtTheSeamOfTwoPieces) {
  // The text is converted kPieceUnits units at a time; a surrogate pair across that seam
  // stays one character, in the converter's set as in UTF-8.
  const Text text = Text(Console::kPieceUnits - 1, u'a') + u"\U0001F600b";
  struct Case {
    const char* charset;
    std::string character;
  };
  const Case cases[] = {
      {"UTF-8", "\xF0\x9F\x98\x80"},
      {"GB18030", "\x94\x39\xFC\x36"},
      {"ISO-8859-1", "?"},  // one "?" for the one character
  };
  for (const auto& c : cases) {
    FakeConsoleDevice device(Kind::Other, c.charset);
    Console console(device);
    console.write(text);
    console.end_line();
    console.write_out_at_end();
    EXPECT_EQ(device.all(), std::string(Console::kPieceUnits - 1, 'a') + c.character + "b\r\n") << c.charset;
  }
}

TEST(Console, EachTextEndsInTheInitialShiftState) {
  // ISO-2022-JP shifts into JIS X 0208 and back with escape sequences. Each text is converted
  // as a whole and shifted back at its end, so that the line end, and whatever is written
  // next, reads as ASCII.
  const std::string to_jis = "\x1B$B", to_ascii = "\x1B(B";
  FakeConsoleDevice device(Kind::Other, "ISO-2022-JP");
  Console console(device);
  console.write(u"\u65E5\u672C");  // two characters in one shift
  console.write(u"a\u65E5");
  console.end_line();
  // A character the set lacks, or an unpaired surrogate, becomes "?", which is ASCII: the
  // shift ends before it.
  console.write(u"\u65E5\U0001F600\u672C\xD800\u65E5");
  console.end_line();
  console.write_out_at_end();
  EXPECT_EQ(device.all(), to_jis + "F|K\\" + to_ascii + "a" + to_jis + "F|" + to_ascii + "\r\n" + to_jis + "F|" +
                              to_ascii + "?" + to_jis + "K\\" + to_ascii + "?" + to_jis + "F|" + to_ascii + "\r\n");

  // A text longer than one piece stays in its shift across the seam.
  FakeConsoleDevice long_device(Kind::Other, "ISO-2022-JP");
  Console long_console(long_device);
  long_console.write(Text(Console::kPieceUnits + 1, u'\u65E5'));
  long_console.end_line();
  long_console.write_out_at_end();
  std::string long_text;
  for (std::size_t i = 0; i < Console::kPieceUnits + 1; ++i) long_text += "F|";
  const std::string bytes = long_device.all();
  EXPECT_TRUE(bytes == to_jis + long_text + to_ascii + "\r\n")
      << "starts " << bytes.substr(0, 8) << ", ends " << bytes.substr(bytes.size() - 8);
}

TEST(Console, PiecesNeverEndBetweenTheHalvesOfAPair) {
  // A long text is converted in pieces; where a piece would end on a high surrogate, it takes
  // the low one that follows, even after an unpaired high surrogate.
  FakeConsoleDevice device(Kind::Other);
  Console console(device);
  const Text text = Text(Console::kPieceUnits - 1, u'a') + u"\xD83D\xD83D\xDE00";
  console.write(text);
  console.write_out_at_end();
  EXPECT_EQ(device.all(), std::string(Console::kPieceUnits - 1, 'a') + "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(Console, TextAfterAReportedFailureStartsInTheInitialShiftState) {
  // The failed write took the shift into the double-byte set with it: the next text shifts again.
  FakeConsoleDevice device(Kind::Other, "ISO-2022-JP");
  Console console(device, 4);
  device.fail_with = 101;
  console.write(u"\u65E5\u672C\u8A9E");
  EXPECT_EQ(checked(console).first, 101);
  device.fail_with = 0;
  device.writes.clear();
  console.write(u"\u65E5");
  console.end_line();
  console.write_out_at_end();
  EXPECT_EQ(device.all(), "\x1B$BF|\x1B(B\r\n");
}

// A text handed over in pieces of `units` units, cut anywhere, a surrogate pair included;
// its UTF-8 comes in one piece.
class CutText : public TextSource {
 public:
  CutText(Text text, std::size_t units) : text_(std::move(text)), units_(units) {}
  bool next(Text& piece) override {
    piece = text_.substr(std::min(at_, text_.size()), units_);
    at_ += units_;
    return !piece.empty();
  }
  bool next_utf8(std::string& out) override {
    if (at_ > 0) return false;
    at_ = text_.size() + 1;
    append_utf8(text_, out);
    return true;
  }
  std::size_t most_piece_units() const override { return std::max(text_.size(), units_); }

 private:
  Text text_;
  std::size_t units_;
  std::size_t at_ = 0;
};

TEST(Console, TextInPiecesGivesTheBytesOfTheWholeText) {
  // Every cut, a surrogate pair's included, and a shift state that closes once at the end.
  const Text text =
      u"aü😀bØ00"
      u"c日本語 dé€Ü00";
  for (const char* charset : {"UTF-8", "ISO-8859-1", "ISO-2022-JP", "ANSI_X3.4-1968", "UTF-16LE", "NO-SUCH-CHARSET"}) {
    FakeConsoleDevice whole_device(Kind::Other, charset);
    Console whole(whole_device);
    whole.write(text);
    whole.end_line();
    whole.write_out_at_end();
    for (std::size_t units = 1; units <= text.size(); ++units) {
      FakeConsoleDevice device(Kind::Other, charset);
      Console console(device);
      CutText pieces(text, units);
      console.write(pieces);
      console.end_line();
      console.write_out_at_end();
      EXPECT_EQ(device.all(), whole_device.all()) << charset << ", pieces of " << units;
    }
  }
  // ISO-2022-JP: the text leaves the shift state once, at its end.
  FakeConsoleDevice device(Kind::Other, "ISO-2022-JP");
  Console console(device);
  CutText pieces(u"日本a", 1);
  console.write(pieces);
  console.write_out_at_end();
  EXPECT_EQ(device.all(), "\x1B$BF|K\\\x1B(Ba");
}

// A text whose parts are UTF-8 already (given as they are) or pieces to convert, in turn.
class StretchesAndPieces : public TextSource {
 public:
  struct Part {
    bool as_is;
    std::string utf8;
  };
  explicit StretchesAndPieces(std::vector<Part> parts) : parts_(std::move(parts)) {}
  bool next(Text& piece) override {
    if (at_ == parts_.size()) return false;
    piece = from_utf8(parts_[at_++].utf8);
    return true;
  }
  bool next_utf8(std::string& out) override {
    if (at_ == parts_.size()) return false;
    out += parts_[at_++].utf8;
    return true;
  }
  std::string_view next_utf8_as_is() override {
    if (at_ == parts_.size() || !parts_[at_].as_is) return {};
    return parts_[at_++].utf8;
  }
  std::size_t most_piece_units() const override { return 64; }

 private:
  std::vector<Part> parts_;
  std::size_t at_ = 0;
};

TEST(Console, LongStretchesGoToTheDeviceAsTheyAreInOrder) {
  const std::string long_stretch(100, 'L');
  FakeConsoleDevice device(Kind::Other);
  Console console(device, 16);
  StretchesAndPieces text({{false, "ab"}, {true, "cd"}, {true, long_stretch}, {false, "\xC3\xA9"}, {true, "e"}});
  console.write(text);
  console.end_line();
  console.write_out_at_end();
  // The short stretches join the held bytes; the long one is written on its own, uncopied,
  // after what was held before it.
  EXPECT_EQ(device.writes, (std::vector<std::string>{"abcd", long_stretch,
                                                     "\xC3\xA9"
                                                     "e\r\n"}));
  // Elsewhere the same text is converted.
  FakeConsoleDevice latin1(Kind::Other, "ISO-8859-1");
  Console other(latin1);
  StretchesAndPieces same({{false, "ab"}, {true, "cd"}, {true, long_stretch}, {false, "\xC3\xA9"}, {true, "e"}});
  other.write(same);
  other.write_out_at_end();
  EXPECT_EQ(latin1.all(), "abcd" + long_stretch +
                              "\xE9"
                              "e");
}

TEST(Console, FailedWriteOfAStretchEndsTheText) {
  FakeConsoleDevice device(Kind::Other);
  Console console(device, 16);
  device.fail_with = 101;
  StretchesAndPieces text({{true, std::string(100, 'L')}, {true, std::string(100, 'M')}, {false, "x"}});
  console.write(text);
  EXPECT_EQ(device.writes, std::vector<std::string>{std::string(100, 'L')});
  EXPECT_EQ(checked(console).first, 101);
}

TEST(Console, EmptyTextInPiecesWritesNothing) {
  for (const char* charset : {"UTF-8", "ISO-2022-JP"}) {
    FakeConsoleDevice device(Kind::Other, charset);
    Console console(device);
    CutText pieces(u"", 4);
    console.write(pieces);
    console.write_out_at_end();
    EXPECT_EQ(device.all(), "") << charset;
  }
}

TEST(Console, CharacterDeviceGetsEachLineAtItsEnd) {
  FakeConsoleDevice device(Kind::Character);
  Console console(device);
  console.write(u"one");
  console.write(u"");
  EXPECT_TRUE(device.writes.empty());
  console.end_line();
  console.end_line();
  EXPECT_EQ(device.writes, (std::vector<std::string>{"one\r\n", "\r\n"}));
}

TEST(Console, FileOrPipeIsHeldUntilTheBufferFillsOrTheProgramEnds) {
  FakeConsoleDevice device(Kind::Other);
  Console console(device, 8);
  console.write(u"abc");
  console.end_line();
  EXPECT_TRUE(device.writes.empty());
  console.write(u"defg");  // reaches 9 bytes
  EXPECT_EQ(device.writes, std::vector<std::string>{"abc\r\ndefg"});
  console.end_line();
  console.write_out_at_end();
  EXPECT_EQ(device.all(), "abc\r\ndefg\r\n");
}

TEST(Console, OpensOnceAtTheFirstWrite) {
  FakeConsoleDevice device(Kind::Character);
  Console console(device);
  console.write_out_at_end();
  console.check();
  EXPECT_EQ(device.kind_asked, 0);
  console.write(u"a");
  console.end_line();
  console.write(u"b");
  EXPECT_EQ(device.kind_asked, 1);
}

TEST(Console, FailedWriteRaisesAtTheCheckWithItsCode) {
  struct Case {
    int error_number;
    int code;
    Text message;
  };
  const Case cases[] = {
      {ENOSPC, 101, u"Zu wenig Speicherplatz"},
      {EDQUOT, 101, u"Zu wenig Speicherplatz"},
      {EACCES, 5, u"Dateizugriff verweigert"},
      {EPERM, 5, u"Dateizugriff verweigert"},
      {ENOENT, 2, u"Datei nicht gefunden"},
      {EMFILE, 4, u"Zu viele ge\u00F6ffnete Dateien"},
      {EBADF, 105, u"E/A-Fehler 105"},
      {EIO, 29, u"E/A-Fehler 29"},
      {EPIPE, 32, u"E/A-Fehler 32"},
      {EFBIG, 27, u"E/A-Fehler 27"},
      {ENOBUFS, 10055, u"E/A-Fehler 10055"},
      {ENETUNREACH, 10051, u"E/A-Fehler 10051"},
  };
  for (const auto& c : cases) {
    FakeConsoleDevice device(Kind::Character);
    device.fail_with = console_error_code(c.error_number);
    Console console(device);
    console.write(u"text");
    console.end_line();
    EXPECT_EQ(checked(console), std::make_pair(c.code, c.message)) << "errno " << c.error_number;
    EXPECT_EQ(checked(console), std::make_pair(0, Text())) << "the check clears the code";
  }
}

TEST(Console, MessageTable) {
  const std::pair<int, Text> table[] = {
      {3, u"Ung\u00FCltiger Dateiname"},
      {100, u"Versuch hinter dem Dateiende zu lesen"},
      {106, u"Ung\u00FCltige numerische Eingabe"},
      {0, u"E/A-Fehler 0"},
      {-7, u"E/A-Fehler -7"},
  };
  for (const auto& [code, message] : table) EXPECT_EQ(console_error_message(code), message) << code;
}

TEST(Console, NothingIsWrittenPastAFailureUntilItIsReported) {
  FakeConsoleDevice device(Kind::Character);
  device.fail_with = 101;  // disk full
  Console console(device);
  console.write(u"first");
  console.end_line();
  device.fail_with = 0;
  console.write(u"lost");
  console.end_line();
  EXPECT_EQ(checked(console).first, 101);
  console.write(u"report");
  console.end_line();
  EXPECT_EQ(device.writes, (std::vector<std::string>{"first\r\n", "report\r\n"}));
}

TEST(Console, MissingOutputFailsEveryWriteWith105) {
  FakeConsoleDevice device(Kind::Missing);
  Console console(device);
  console.write(u"usage");
  console.end_line();
  EXPECT_EQ(checked(console), std::make_pair(105, Text(u"E/A-Fehler 105")));
  console.end_line();
  EXPECT_EQ(checked(console).first, 105);
  console.write_out_at_end();
  EXPECT_TRUE(device.writes.empty());
  EXPECT_EQ(device.kind_asked, 3);
}

TEST(Console, FileOrPipeGetsWhatIsHeldAtTheCheck) {
  // Held output written only at program end would fail unreported there.
  FakeConsoleDevice device(Kind::Other);
  Console console(device);
  console.write(u"held");
  console.end_line();
  EXPECT_TRUE(device.writes.empty());
  EXPECT_EQ(checked(console).first, 0);
  EXPECT_EQ(device.writes, std::vector<std::string>{"held\r\n"});

  device.fail_with = 32;  // broken pipe
  console.write(u"lost");
  console.end_line();
  EXPECT_EQ(checked(console), std::make_pair(32, Text(u"E/A-Fehler 32")));
}

// The last-resort report writes out what is left without looking back.
TEST(Console, FailureOfTheLastWriteIsNotReported) {
  FakeConsoleDevice device(Kind::Other);
  device.fail_with = 32;  // broken pipe
  Console console(device);
  console.write(u"held");
  console.end_line();
  console.write_out_at_end();
  EXPECT_EQ(device.writes, std::vector<std::string>{"held\r\n"});
  EXPECT_EQ(checked(console).first, 0);
}

}  // namespace
}  // namespace ioswitch
