#include "exchange/body/body_decoder.h"

#include <gtest/gtest.h>

#include "exchange/body/charsets.h"

namespace ioswitch {
namespace {

using namespace std::string_literals;
using Form = TextDecoding::Form;

struct Sample {
  const char* name;
  TextDecoding decoding;
  std::string bytes;
  std::string filler;  // one character of the decoding, to move the piece boundaries
};

std::string text_bytes(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* part : parts) out += part;
  return out;
}

// Bodies whose every sequence that could straddle a piece boundary does so for some piece
// size and filler count: multi-byte sequences, invalid parts, surrogate pairs and unpaired
// surrogates, odd last bytes, shift states and sequences cut short at the end.
std::vector<Sample> samples() {
  return {
      {"byte per character",
       {Form::BytePerCharacter},
       "a\x80\xC3\xA9\xFF\x7F"
       "b",
       "a"},
      {"ASCII", {Form::Ascii}, "a\x80\xFFz\x7F", "a"},
      {"UTF-8",
       {Form::Utf8},
       text_bytes({"a\xC3\xA9"
                   "b\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "\xE2\x82z\xFF\xF0\x9F\x98", "\xED\xA0\x80\xC0\xAF",
                   "\xF4\x90\x80\x80\xE0\x80\x80\xEF\xBB\xBF\x80\x80\x80\x80", "\xF0\x9F"}),
       "a"},
      {"UTF-16LE",
       {Form::Utf16Le},
       "A\0\x3D\xD8\x00\xDE\x3D\xD8"
       "B\0\x00\xDE\x00\xD8\x00\xD8\x00\xDC\xE9\x00\xAC\x20x"s,
       "a\0"s},
      {"UTF-16BE",
       {Form::Utf16Be},
       "\0A\xD8\x3D\xDE\x00\xD8\x3D\0B\xDE\x00\xD8\x00\xD8\x00\xDC\x00\x00\xE9\x20\xAC\xD8"s,
       "\0a"s},
      {"Shift_JIS", {Form::System, 932}, "a\x82\xA0\x82\xA2\x83\x41\xFFz\x82", "a"},
      {"EUC-JP", {Form::System, 51932}, "a\xA4\xA2\x8F\xB0\xA1\xA4", "a"},
      {"ISO-2022-JP", {Form::System, 50220}, "\x1B$B$\"$$\x1B(Ba\x1B$B$&\x1B(B", "a"},
      {"HZ-GB-2312", {Form::System, 52936}, "a~{<:Ky~}b~{<:", "a"},
      {"UTF-7", {Form::System, 65000}, "A+ImIDkQ.-b+2D3eAA-c+AOk", "a"},
      {"UTF-32LE", {Form::System, 12000}, "A\0\0\0\x00\xF6\x01\x00\xFF\xFF\xFF\xFF\xE9\0\0\0\x01"s, "a\0\0\0"s},
      {"GB18030", {Form::System, 54936}, "a\x81\x30\x81\x30\x95\x32\x82\x36\xB0\xA1\x81", "a"},
      {"windows-1252", {Form::System, 1252}, "a\x80\x81\x9F\xE9", "a"},
  };
}

// The text of the pieces joined, and the UTF-8 of the pieces by the direct way.
Text joined_text(std::string_view bytes, TextDecoding decoding, std::size_t piece_bytes) {
  BodyDecoder decoder(bytes, decoding, piece_bytes);
  Text text;
  for (Text piece; decoder.next(piece);) text += piece;
  return text;
}

std::string joined_utf8(std::string_view bytes, TextDecoding decoding, std::size_t piece_bytes) {
  BodyDecoder decoder(bytes, decoding, piece_bytes);
  std::string out;
  while (decoder.next_utf8(out)) {
  }
  return out;
}

TEST(BodyDecoder, PiecesGiveTheWholeTextAtEveryBoundary) {
  for (const Sample& sample : samples()) {
    for (std::size_t fillers = 0; fillers < 5; ++fillers) {
      std::string bytes;
      for (std::size_t i = 0; i < fillers; ++i) bytes += sample.filler;
      bytes += sample.bytes;
      const Text whole = decode_text(bytes, sample.decoding);
      for (std::size_t piece_bytes = 1; piece_bytes <= 12; ++piece_bytes) {
        EXPECT_EQ(joined_text(bytes, sample.decoding, piece_bytes), whole)
            << sample.name << ", " << fillers << " fillers, pieces of " << piece_bytes;
        EXPECT_EQ(joined_utf8(bytes, sample.decoding, piece_bytes), to_utf8(whole))
            << sample.name << ", " << fillers << " fillers, pieces of " << piece_bytes;
      }
    }
  }
}

// The UTF-8 as a UTF-8 console takes it: each stretch that is already UTF-8 as it is, the
// rest in pieces; `stretches` counts the stretches.
std::string joined_as_is(std::string_view bytes, TextDecoding decoding, std::size_t piece_bytes,
                         std::size_t& stretches) {
  BodyDecoder decoder(bytes, decoding, piece_bytes);
  std::string out;
  for (;;) {
    const std::string_view as_is = decoder.next_utf8_as_is();
    if (!as_is.empty()) {
      out += as_is;
      ++stretches;
    } else if (!decoder.next_utf8(out)) {
      return out;
    }
  }
}

TEST(BodyDecoder, StretchesAsTheyAreAndPiecesGiveTheWholeText) {
  // Valid runs of every length around the piece size, each ended by a fault that UTF-8, ASCII
  // and byte per character each read in their own way.
  const char* const faults[] = {"\xFF", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC3\xA9", "\x80"};
  for (const Form form : {Form::Utf8, Form::Ascii, Form::BytePerCharacter}) {
    const char* const character = form == Form::Utf8 ? "\xE6\x97\xA5" : "a";
    for (std::size_t run = 0; run < 24; run += 5) {
      std::string bytes;
      for (const char* fault : faults) {
        for (std::size_t i = 0; i < run; ++i) bytes += i % 2 == 0 ? character : "b";
        bytes += fault;
      }
      for (std::size_t i = 0; i < run; ++i) bytes += character;
      const std::string whole = to_utf8(decode_text(bytes, {form}));
      for (std::size_t piece_bytes = 1; piece_bytes <= 40; ++piece_bytes) {
        std::size_t stretches = 0;
        EXPECT_EQ(joined_as_is(bytes, {form}, piece_bytes, stretches), whole)
            << int(form) << ", runs of " << run << ", pieces of " << piece_bytes;
        // A run at least a piece long is a stretch of its own.
        if (run > 0 && piece_bytes <= run) {
          EXPECT_GT(stretches, 0u) << int(form) << ' ' << run << ' ' << piece_bytes;
        }
      }
    }
  }
  // Other forms offer none.
  BodyDecoder utf16("a\0b\0"s, {Form::Utf16Le});
  EXPECT_TRUE(utf16.next_utf8_as_is().empty());
}

TEST(BodyDecoder, WholeTextOfEachForm) {
  // What the pieces are compared with: each sequence that straddles a boundary above is one
  // character (or one U+FFFD) here.
  struct Case {
    const char* name;
    TextDecoding decoding;
    std::string bytes;
    Text text;
  };
  const Case cases[] = {
      {"UTF-8: one U+FFFD per maximal invalid part",
       {Form::Utf8},
       "\xE2\x82z\xF0\x9F\x98\x80\xED\xA0\x80\xF0\x9F",
       u"\uFFFDz\U0001F600\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"UTF-16LE: a pair, unpaired halves, odd last byte",
       {Form::Utf16Le},
       "\x3D\xD8\x00\xDE\x3D\xD8"
       "B\0\x00\xDEx"s,
       u"\U0001F600\xD83D"
       u"B\xDE00"},
      {"Shift_JIS: cut short at the end", {Form::System, 932}, "\x82\xA0\x82", u"\u3042\uFFFD"},
      {"ISO-2022-JP: shift state", {Form::System, 50220}, "\x1B$B$\"\x1B(Ba", u"\u3042a"},
      {"UTF-7: a pair in one shifted run", {Form::System, 65000}, "+2D3eAA-", u"\U0001F600"},
      {"UTF-32LE: beyond the BMP, invalid unit",
       {Form::System, 12000},
       "\x00\xF6\x01\x00\xFF\xFF\xFF\xFF"s,
       u"\U0001F600\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_text(c.bytes, c.decoding), c.text) << c.name;
}

TEST(BodyDecoder, EmptyBodyGivesNoPiece) {
  for (const Sample& sample : samples()) {
    BodyDecoder decoder("", sample.decoding);
    Text piece = u"x";
    EXPECT_FALSE(decoder.next(piece)) << sample.name;
    EXPECT_EQ(piece, u"") << sample.name;
    std::string out;
    EXPECT_FALSE(BodyDecoder("", sample.decoding).next_utf8(out)) << sample.name;
    EXPECT_EQ(out, "") << sample.name;
  }
}

TEST(BodyDecoder, PiecesStayNearTheirSize) {
  // A long body never becomes one long piece: each piece holds about its share of bytes.
  const std::string body(1 << 20, '\xE9');
  for (const TextDecoding decoding : {TextDecoding{Form::BytePerCharacter}, TextDecoding{Form::Utf8},
                                      TextDecoding{Form::Utf16Le}, TextDecoding{Form::System, 1252}}) {
    BodyDecoder decoder(body, decoding, 4096);
    std::size_t pieces = 0;
    for (Text piece; decoder.next(piece); ++pieces) EXPECT_LE(piece.size(), 4096u + 32u);
    EXPECT_GE(pieces, body.size() / 4096 / 2);
  }
}

}  // namespace
}  // namespace ioswitch
