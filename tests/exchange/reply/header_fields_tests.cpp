/*
 * Checks, on literal lists of header lines and without a connection, how a field is looked up,
 * replaced or removed, and how a Content-Type value splits into media type, charset and
 * parameters. Each test builds its own input, so they share no state; only the set_header steps
 * build on one another.
 */
#include "exchange/reply/header_fields.h"

#include <gtest/gtest.h>

namespace ioswitch {
namespace {

TEST(HeaderFields, FirstLineOfANameWinsAndNamesIgnoreCase) {
  const HeaderLines lines{u"Content-Length: 5", u"content-length: 7", u"X-Other:value  "};
  EXPECT_EQ(header_value(lines, u"CONTENT-LENGTH"), u"5");
  EXPECT_EQ(header_value(lines, u"x-other"), u"value");
  EXPECT_EQ(header_value(lines, u"Location"), std::nullopt);
}

TEST(HeaderFields, NamesAreExactBeforeTheColon) {
  // A blank before the colon counts as part of the name: "Content-Length " finds 5 where
  // "Content-Length" finds nothing.
  const HeaderLines lines{u"Content-Length : 5", u"no colon here"};
  EXPECT_EQ(header_value(lines, u"Content-Length"), std::nullopt);
  EXPECT_EQ(header_value(lines, u"Content-Length "), u"5");
}

TEST(HeaderFields, ContinuationLinesJoinWithOneBlank) {
  // A line starting with a blank or tab continues the value above it. The pieces are trimmed
  // before they are joined, and "Next" ends the value.
  const HeaderLines lines{u"X-Long:  first  ", u"\t second ", u"  third", u"Next: x"};
  EXPECT_EQ(header_value(lines, u"x-long"), u"first second third");
}

TEST(HeaderFields, AllValuesOfChallenges) {
  const HeaderLines lines{u"WWW-Authenticate: Basic realm=\"a\"", u"Server: x", u"www-authenticate: Digest x"};
  EXPECT_EQ(header_values(lines, u"WWW-Authenticate"), (std::vector<Text>{u"Basic realm=\"a\"", u"Digest x"}));
}

TEST(HeaderFields, SetHeaderReplacesAddsAndRemoves) {
  HeaderLines lines{u"Content-Type: text/html", u" continued", u"Server: x"};
  // The continuation line goes with the line it belongs to; left behind, it would attach itself to
  // the new value. The new line takes the caller's spelling of the name.
  set_header(lines, u"content-type", u"text/html; charset=utf-8");
  EXPECT_EQ(lines, (HeaderLines{u"content-type: text/html; charset=utf-8", u"Server: x"}));
  set_header(lines, u"Refresh", u"5");
  EXPECT_EQ(lines.back(), u"Refresh: 5");
  // An empty value removes the field instead of leaving a bare name.
  set_header(lines, u"SERVER", u"");
  EXPECT_EQ(lines, (HeaderLines{u"content-type: text/html; charset=utf-8", u"Refresh: 5"}));
}

TEST(HeaderFields, ContentTypeAndCharsetDefaults) {
  struct Case {
    std::optional<Text> value;
    Text media_type;
    Text charset;
  };
  // The charset is taken out of the media type while other parameters stay, as level=1 shows.
  // Without one, text types fall back to ISO-8859-1, the XML ones among them to us-ascii, and
  // other types to nothing.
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
  // A wanted type without a slash matches any subtype, but the main type must end there, so
  // "multipartx" fails.
  EXPECT_TRUE(media_type_is(u"multipart/byteranges", u"multipart"));
  EXPECT_FALSE(media_type_is(u"multipartx/y", u"multipart"));
}

}  // namespace
}  // namespace ioswitch
