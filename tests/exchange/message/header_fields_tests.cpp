#include "exchange/message/header_fields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Bytes this test program has asked operator new for: the work a value costs, counted
// without a clock.
namespace {
std::atomic<std::size_t> allocated_bytes{0};
}  // namespace

void* operator new(std::size_t size) {
  allocated_bytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// These two pair with the operator new above; the compiler cannot see that its memory comes
// from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace ioswitch {
namespace {

TEST(HeaderFields, FirstLineOfANameWinsAndNamesIgnoreCase) {
  const HeaderLines lines{u"Content-Length: 5", u"content-length: 7", u"X-Other:value  "};
  EXPECT_EQ(header_value(lines, u"CONTENT-LENGTH"), u"5");
  EXPECT_EQ(header_value(lines, u"x-other"), u"value");
  EXPECT_EQ(header_value(lines, u"Location"), std::nullopt);
}

TEST(HeaderFields, NamesAreExactBeforeTheColon) {
  const HeaderLines lines{u"Content-Length : 5", u"no colon here"};
  EXPECT_EQ(header_value(lines, u"Content-Length"), std::nullopt);
  EXPECT_EQ(header_value(lines, u"Content-Length "), u"5");
}

TEST(HeaderFields, ContinuationLinesJoinWithOneBlank) {
  const HeaderLines lines{u"X-Long:  first  ", u"\t second ", u"  third", u"Next: x"};
  EXPECT_EQ(header_value(lines, u"x-long"), u"first second third");
}

// The join as a plain formula: the value so far, trimmed, a blank, the next line trimmed.
Text joined_by_formula(const HeaderLines& lines) {
  Text value(trim_left(TextView(lines[0]).substr(lines[0].text().find(u':') + 1)));
  for (std::size_t k = 1; k < lines.size(); ++k) value = Text(trim(value)) + u' ' + Text(trim(lines[k]));
  return Text(trim(value));
}

TEST(HeaderFields, ContinuationLinesGiveTheFormulaExactly) {
  // Blank and empty-looking lines, an empty first value, control characters (trimmed like
  // blanks) at either end.
  const HeaderLines cases[] = {
      {u"A: x", u" "},
      {u"A: x", u" ", u" y"},
      {u"A: x", u"\t \t", u" ", u" y  ", u" \x01"},
      {u"A:", u" y"},
      {u"A:   ", u" ", u" ", u"  y", u" z"},
      {u"A:", u" ", u" "},
      {u"A: \x1F x \x1F", u" \x7F y", u"\t\x00"},
      {u"A: x", u" y\t", u"\t", u" z"},
  };
  for (const auto& lines : cases) EXPECT_EQ(header_value(lines, u"a"), joined_by_formula(lines)) << lines.size();
}

TEST(HeaderFields, LongFoldedValuesCostTheirLength) {
  // 253 continuation lines of 16,000 characters: the value is built in place, so the bytes
  // allocated stay within a small multiple of its size (copying it for every line costs about 125
  // times its size).
  HeaderLines lines{u"Content-Type: text/plain;"};
  for (int k = 0; k < 253; ++k) lines.push_back(u" " + Text(16000, u'a' + k % 26));
  const std::size_t before = allocated_bytes;
  const auto value = header_value(lines, u"content-type");
  const std::size_t used = allocated_bytes - before;
  ASSERT_TRUE(value);
  EXPECT_EQ(value->size(), 11 + 253 * 16001u);  // "text/plain;", then a blank and a line each
  EXPECT_LT(used, 8 * value->size() * sizeof(char16_t));
}

TEST(HeaderFields, AllValuesOfChallenges) {
  const HeaderLines lines{u"WWW-Authenticate: Basic realm=\"a\"", u"Server: x", u"www-authenticate: Digest x"};
  EXPECT_EQ(header_values(lines, u"WWW-Authenticate"), (std::vector<Text>{u"Basic realm=\"a\"", u"Digest x"}));
}

TEST(HeaderFields, SetHeaderReplacesAddsAndRemoves) {
  HeaderLines lines{u"Content-Type: text/html", u" continued", u"Server: x"};
  set_header(lines, u"content-type", u"text/html; charset=utf-8");
  EXPECT_EQ(lines, (HeaderLines{u"content-type: text/html; charset=utf-8", u"Server: x"}));
  set_header(lines, u"Refresh", u"5");
  EXPECT_EQ(lines.back(), u"Refresh: 5");
  set_header(lines, u"SERVER", u"");
  EXPECT_EQ(lines, (HeaderLines{u"content-type: text/html; charset=utf-8", u"Refresh: 5"}));
}

TEST(HeaderFields, ContentTypeAndCharsetDefaults) {
  struct Case {
    std::optional<Text> value;
    Text media_type;
    Text charset;
  };
  const Case cases[] = {
      {std::nullopt, u"", u""},
      {u"", u"", u""},
      {u"text/plain", u"text/plain", u"ISO-8859-1"},
      {u"text/html; charset=\"UTF-8\"", u"text/html", u"UTF-8"},
      {u"text/html;CHARSET=koi8-r; level=1", u"text/html; level=1", u"koi8-r"},
      {u"text/xml", u"text/xml", u"us-ascii"},
      {u"TEXT/XML-External-Parsed-Entity", u"TEXT/XML-External-Parsed-Entity", u"us-ascii"},
      {u"text/svg+xml", u"text/svg+xml", u"us-ascii"},
      {u"application/json", u"application/json", u""},
      {u"application/xml", u"application/xml", u""},
      {u"multipart/mixed; boundary=\"a;b\"", u"multipart/mixed; boundary=\"a;b\"", u""},
  };
  for (const auto& c : cases) {
    const ContentType type = content_type_of(c.value);
    EXPECT_EQ(type.media_type, c.media_type) << to_utf8(c.value.value_or(u"(none)"));
    EXPECT_EQ(type.charset, c.charset) << to_utf8(c.value.value_or(u"(none)"));
  }
}

TEST(HeaderFields, ParametersHonourQuoting) {
  EXPECT_EQ(header_parameter(u"multipart/mixed; boundary=\"a;b\"", u"BOUNDARY"), u"a;b");
  EXPECT_EQ(header_parameter(u"Digest realm=x, algorithm=MD5", u"boundary"), std::nullopt);
}

TEST(HeaderFields, MediaTypeMatching) {
  EXPECT_TRUE(media_type_is(u" Text/HTML ; charset=x", u"text/html"));
  EXPECT_FALSE(media_type_is(u"text/html-sandboxed", u"text/html"));
  EXPECT_TRUE(media_type_is(u"multipart/byteranges", u"multipart"));
  EXPECT_FALSE(media_type_is(u"multipartx/y", u"multipart"));
}

}  // namespace
}  // namespace ioswitch
