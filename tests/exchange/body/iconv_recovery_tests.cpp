// In the stateful charsets an invalid sequence becomes U+FFFD, and what follows decodes as the
// system's converter reads it after its own replacement: `iconv -c` (the converter leaving out
// what it rejects) is the measure, our text without its U+FFFD must equal its output, for
// random bodies, decoded whole and in small steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "exchange/body/body_decoder.h"
#include "exchange/body/charset_decoding.h"

namespace ioswitch {
namespace {

struct Stateful {
  int code_page;
  const char* iconv_name;
  // Pieces that random bodies are made of: shifts, designations, valid and invalid characters.
  std::vector<std::string> pieces;
};

const Stateful kStateful[] = {
    {65000, "UTF-7", {"A",    "+",    "-",          "2",    "D",       "0", "a",
                      "Y",    "/",    " ",          "Q",    "h",       "3", "B",
                      "~",    "\\",   "\x01",       "\x80", "\n",      "!", std::string(1, '\0'),
                      "+2D0", "+AGE", "+ZeVnLIqe-", "+-",   "+2D3cAA-"}},
    {50220, "ISO-2022-JP", {"\x1b$B", "\x1b(B", "\x1b(J", "\x1b$@", "\x1b$A", "\x1b(I", "0",  "!",   "\"", "a",    "!!",
                            "0!",     "\x7f",   "\x80",   "\x0e",   "\x1b",   "\n",     "t~", "\"/", "~~", "$\"$$"}},
    {50225,
     "ISO-2022-KR",
     {"\x1b$)C", "\x0e", "\x0f", "!!", "0!", "\x7f", "\x80", "\xa1", "a", "\n", "\x1b", "\"/", "~~", "0\x7f", "G!"}},
    {52936,
     "HZ-GB-2312",
     {"~{", "~}", "~~", "~\n", "~", "~x", "!!", "0!", "\x7f", "\x80", "a", "\n", "\"/", "0\x7f", "R;", "{", "}"}},
};

bool converter_exists(const char* name) {
  const std::string command = std::string("iconv -f ") + name + " -t UTF-8 </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// What `iconv -c` makes of the bytes, as UTF-8.
std::string iconv_leaving_out_invalid(const std::string& bytes, const char* charset) {
  char name[] = "/tmp/ioswitch-iconv-XXXXXX";
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  const std::string command = std::string("iconv -c -f ") + charset + " -t UTF-8 " + name + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    ::pclose(pipe);
  }
  ::unlink(name);
  return out;
}

std::string without_replacements(Text text) {
  std::erase(text, u'\uFFFD');
  return to_utf8(text);
}

TEST(StatefulCharsets, ReplacementsAreWhereIconvLeavesOut) {
  std::mt19937 random(15);
  for (const Stateful& charset : kStateful) {
    if (!converter_exists(charset.iconv_name)) {
      // Without a converter the code page reads byte per character, which has no state.
      EXPECT_EQ(decode_text("~{\x80", decoding_of_code_page(charset.code_page)), u"~{\u0080") << charset.iconv_name;
      continue;
    }
    for (int round = 0; round < 80; ++round) {
      std::string bytes;
      const int count = 1 + static_cast<int>(random() % 20);
      for (int k = 0; k < count; ++k) bytes += charset.pieces[random() % charset.pieces.size()];
      const Text decoded = decode_text(bytes, {TextDecoding::Form::System, charset.code_page});
      EXPECT_EQ(without_replacements(decoded), iconv_leaving_out_invalid(bytes, charset.iconv_name))
          << charset.iconv_name << " " << ::testing::PrintToString(bytes);
      // Decoded in small steps, the converter's state and its recovery carry across them.
      BodyDecoder steps(bytes, {TextDecoding::Form::System, charset.code_page}, 1 + round % 5);
      Text joined;
      for (Text piece; steps.next(piece);) joined += piece;
      EXPECT_EQ(joined, decoded) << charset.iconv_name << " " << ::testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace ioswitch
