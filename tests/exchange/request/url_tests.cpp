/*
 * Checks how parse_url takes a URL apart and what request_target and host_header_value build from
 * the parts. One parameterised body runs the rows of three tables; two separate tests cover
 * another default port and the split into user, path, document and query. Odd input is expected to
 * yield parts too, not a failure, so the tables also fix how lenient the parser is.
 */
#include "exchange/request/url.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "exchange/request/request.h"

namespace ioswitch {
namespace {

struct UrlCase {
  const char* name;  // the case's name in the test's name
  // A plain pointer, so a row cannot hold U+0000: the text would end there.
  const char16_t* url;
  // Without user information and brackets. Of "x[fe80::1]y" only the part between the brackets
  // remains. Outside brackets the first colon ends the host, so "::1" gives an empty one and ":1"
  // is left as port text.
  const char16_t* host;
  // The low 16 bits of the number in the port text: 70000 - 65536 = 4464, 65616 - 65536 = 80, and
  // -1 gives 65535. 65536 therefore gives 0 and not the default. Text that is no number, or one
  // beyond 32 bits such as 2147483648, gives the default.
  std::uint16_t port;
  // Tells that the host stood in brackets, not that it is an address: "[localhost]" sets it too,
  // while "::1" without brackets does not.
  bool ipv6;
  const char16_t* target;
  // Built from the port text, not from the number: "0x1f90" and "abc" come back as written, with
  // blanks trimmed only at the end. The port is left out where its text is "80", but "080" stays.
  // Brackets are put back around ::1 but not around localhost.
  const char16_t* host_header;
};

// Holds no state and only ties the row type to the tables. Each table's suite gets a prefix, as in
// PortForms/UrlParts, so the plain TEST further down can share the name.
class UrlParts : public ::testing::TestWithParam<UrlCase> {};

// GoogleTest makes this part of the test's name, so the names must be unique within a table and
// consist of letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; }

TEST_P(UrlParts, YieldEndpointTargetAndHostValue) {
  const UrlCase& c = GetParam();
  const Url url = parse_url(c.url);
  EXPECT_EQ(url.host, Text(c.host));
  EXPECT_EQ(url.port, c.port);
  EXPECT_EQ(url.ipv6, c.ipv6);
  // The target is put together again from the parsed parts, so this also checks that the split
  // lost nothing a request needs.
  EXPECT_EQ(request_target(url), Text(c.target));
  EXPECT_EQ(host_header_value(url), Text(c.host_header));
}

// With TLS the default port is 443: only where the port text is empty or no number; every
// number keeps its port, 80 included, and the Host value stays as in the clear.
TEST(UrlParts, DefaultPortOnlyWhereThePortTextIsNoNumber) {
  struct Case {
    const char16_t* url;
    std::uint16_t port;
    const char16_t* host_header;
  };
  // 65616 tells a number from a default: its low 16 bits give 80 even though the default is 443.
  // With 443 as the default, "80" is still the port text that the Host value omits.
  const Case cases[] = {
      {u"http://h/o?PW=", 443, u"h"},
      {u"http://h:/o?PW=", 443, u"h"},
      {u"http://h:abc/o?PW=", 443, u"h:abc"},
      {u"http://h:2147483648/o?PW=", 443, u"h:2147483648"},
      {u"http://h:80/o?PW=", 80, u"h"},
      {u"http://h:8443/o?PW=", 8443, u"h:8443"},
      {u"http://h:65616/o?PW=", 80, u"h:65616"},
      {u"http://[::1]/o?PW=", 443, u"[::1]"},
  };
  for (const auto& c : cases) {
    const Url url = parse_url(c.url, 443);
    // All cases share one test, so the URL is printed to show which of them failed.
    EXPECT_EQ(url.port, c.port) << to_utf8(c.url);
    EXPECT_EQ(host_header_value(url), Text(c.host_header)) << to_utf8(c.url);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PortForms, UrlParts,
    ::testing::Values(
        UrlCase{"ExplicitPort", u"http://192.168.1.10:81/outputaccess3?PW=&State=ON&", u"192.168.1.10", 81, false,
                u"/outputaccess3?PW=&State=ON&", u"192.168.1.10:81"},
        UrlCase{"NoPort", u"http://192.168.1.10/outputaccess3?PW=&State=ON&", u"192.168.1.10", 80, false,
                u"/outputaccess3?PW=&State=ON&", u"192.168.1.10"},
        UrlCase{"Port80LeftOutOfHost", u"http://h:80/o?PW=", u"h", 80, false, u"/o?PW=", u"h"},
        UrlCase{"LeadingZeroKeptInHost", u"http://h:080/o?PW=", u"h", 80, false, u"/o?PW=", u"h:080"},
        UrlCase{"NotANumberIs80", u"http://h:abc/o?PW=", u"h", 80, false, u"/o?PW=", u"h:abc"},
        UrlCase{"Low16BitsOf70000", u"http://h:70000/o?PW=", u"h", 4464, false, u"/o?PW=", u"h:70000"},
        UrlCase{"HexadecimalWith0x", u"http://h:0x1f90/o?PW=", u"h", 8080, false, u"/o?PW=", u"h:0x1f90"},
        UrlCase{"HexadecimalWithDollar", u"http://h:$50/o?PW=", u"h", 80, false, u"/o?PW=", u"h:$50"},
        UrlCase{"PlusSign", u"http://h:+81/o?PW=", u"h", 81, false, u"/o?PW=", u"h:+81"},
        UrlCase{"BlanksAroundTheNumber", u"http://h: 81\t/o?PW=", u"h", 81, false, u"/o?PW=", u"h: 81"},
        UrlCase{"Zero", u"http://h:0/o?PW=", u"h", 0, false, u"/o?PW=", u"h:0"},
        UrlCase{"Low16BitsOf65536AreZero", u"http://h:65536/o?PW=", u"h", 0, false, u"/o?PW=", u"h:65536"},
        UrlCase{"Low16BitsOf65616", u"http://h:65616/o?PW=", u"h", 80, false, u"/o?PW=", u"h:65616"},
        UrlCase{"MinusOneIs65535", u"http://h:-1/o?PW=", u"h", 65535, false, u"/o?PW=", u"h:-1"},
        UrlCase{"Beyond32BitsIs80", u"http://h:2147483648/o?PW=", u"h", 80, false, u"/o?PW=", u"h:2147483648"},
        UrlCase{"TwoColons", u"http://h:1:2/o?PW=", u"h", 80, false, u"/o?PW=", u"h:1:2"},
        UrlCase{"PortWithoutHost", u"http://:81/o?PW=", u"", 81, false, u"/o?PW=", u":81"}), case_name);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CharactersInTheAddress, UrlParts,
    ::testing::Values(
        UrlCase{"SlashEndsTheHost", u"http://h/x/outputaccess1?PW=&", u"h", 80, false, u"/x/outputaccess1?PW=&", u"h"},
        UrlCase{"BackslashActsAsSlash", u"http://h\\x/outputaccess1?PW=&", u"h", 80, false, u"/x/outputaccess1?PW=&", u"h"},
        UrlCase{"QuestionMarkEndsTheHost", u"http://h?x/outputaccess1?PW=&", u"h", 80, false, u"/?x/outputaccess1?PW=&", u"h"},
        UrlCase{"HashStaysInTheHost", u"http://h#x/outputaccess1?PW=&", u"h#x", 80, false, u"/outputaccess1?PW=&", u"h#x"},
        UrlCase{"UserInformationDropped", u"http://user:pw@h/o?PW=", u"h", 80, false, u"/o?PW=", u"h"},
        UrlCase{"LastAtSignCounts", u"http://a@b@h:81/o?PW=", u"h", 81, false, u"/o?PW=", u"h:81"},
        UrlCase{"BlanksAndSignsInTheHost", u"http://a b%+&/o?PW=", u"a b%+&", 80, false, u"/o?PW=", u"a b%+&"},
        UrlCase{"Ipv6InBrackets", u"http://[::1]/o?PW=", u"::1", 80, true, u"/o?PW=", u"[::1]"},
        UrlCase{"Ipv6WithPort", u"http://[::1]:81/o?PW=", u"::1", 81, true, u"/o?PW=", u"[::1]:81"},
        UrlCase{"TextAroundTheBrackets", u"http://x[fe80::1]y:81/o?PW=", u"fe80::1", 81, true, u"/o?PW=", u"[fe80::1]:81"},
        UrlCase{"NameInBrackets", u"http://[localhost]:80/o?PW=", u"localhost", 80, true, u"/o?PW=", u"localhost"},
        UrlCase{"BracketsTheWrongWayRound", u"http://]x[:81/o?PW=", u"]x[", 81, false, u"/o?PW=", u"]x[:81"},
        UrlCase{"Ipv6WithoutBrackets", u"http://::1/o?PW=", u"", 80, false, u"/o?PW=", u"::1"},
        UrlCase{"NonAsciiHost", u"http://h\u00E4/o?PW=", u"h\u00E4", 80, false, u"/o?PW=", u"h\u00E4"}), case_name);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CharactersInOutputPasswordAndState, UrlParts,
    ::testing::Values(
        UrlCase{"SlashesInOutputAndPassword", u"http://h/outputaccess1/2?PW=/&State=ON&", u"h", 80, false, u"/outputaccess1/2?PW=/&State=ON&", u"h"},
        UrlCase{"BackslashesBeforeTheQueryOnly", u"http://h/outputaccess1\\2?PW=\\&State=\\&", u"h", 80, false,
                u"/outputaccess1/2?PW=\\&State=\\&", u"h"},
        UrlCase{"SecondQuestionMark", u"http://h/outputaccess1?2?PW=&State=ON&", u"h", 80, false, u"/outputaccess1?2?PW=&State=ON&", u"h"},
        UrlCase{"HashBeforeTheQuery", u"http://h/outputaccess1#2?PW=&State=ON&", u"h", 80, false, u"/outputaccess1#2?PW=&State=ON&", u"h"},
        UrlCase{"HashInThePasswordEndsTheTarget", u"http://h/outputaccess1?PW=ab#cd&State=ON&", u"h", 80, false, u"/outputaccess1?PW=ab", u"h"},
        UrlCase{"AtColonAndBrackets", u"http://h/outputaccess1@:[]?PW=@:[]&State=ON&", u"h", 80, false,
                u"/outputaccess1@:[]?PW=@:[]&State=ON&", u"h"},
        UrlCase{"BlanksAndSignsStayAsTheyAre", u"http://h/outputaccess1 %+&?PW=a b%+&?/&State=ON&", u"h", 80, false,
                u"/outputaccess1 %+&?PW=a b%+&?/&State=ON&", u"h"},
        UrlCase{"EmptyQuery", u"http://h/o?", u"h", 80, false, u"/o", u"h"},
        UrlCase{"HostAlone", u"http://h", u"h", 80, false, u"/", u"h"}), case_name);
// clang-format on

TEST(Url, SplitsPathDocumentAndUserInformation) {
  // The user name ends at the first colon, so "secret:x" is no part of it. The path runs up to and
  // including the last slash, the document is what follows, and "#f" is dropped from the query.
  Url url = parse_url(u"http://me:secret:x@h/a/b/c.cgi?q#f");
  EXPECT_EQ(url.user, u"me");
  EXPECT_EQ(url.host, u"h");
  EXPECT_EQ(url.path, u"/a/b/");
  EXPECT_EQ(url.document, u"c.cgi");
  EXPECT_EQ(url.query, u"q");

  url = parse_url(u"http://:secret@h/o");
  EXPECT_EQ(url.user, u"");  // a password alone gives no user name
  EXPECT_EQ(url.host, u"h");
}

}  // namespace
}  // namespace ioswitch
