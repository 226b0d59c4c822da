/*
 * Checks which decoding a reply's body gets and the text it gives, as chosen from header lines,
 * charset names, HTML meta tags, and XML marks or declarations. A table row's content type becomes
 * a header line, reply_of parses that line into a type, decoding_of weighs type, header lines and
 * body, and decode_text applies the result. The tests of http-equiv declarations also call
 * scan_meta and with_declarations themselves, to see the header lines that come out. Each case
 * builds its own reply, so the cases share no state and can stand in any order.
 */
#include "exchange/body/encoded_body.h"

#include <gtest/gtest.h>

#include "exchange/body/body_decoder.h"
#include "exchange/body/charset_decoding.h"
#include "exchange/body/charsets.h"

namespace ioswitch {
namespace {

// Takes two digits per byte: "4c6f" gives 4C 6F. An odd last digit is dropped, and std::stoi
// throws on a pair that does not begin with a hex digit.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Holds for ASCII only: "<a" becomes 3C 00 61 00.
std::string utf16le(std::string_view ascii) {
  std::string out;
  // The braced list appends both characters; a string literal would end at its zero byte.
  for (const char c : ascii) out += {c, '\0'};
  return out;
}

std::string utf16be(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += {'\0', c};
  return out;
}

// A reply's header lines, the content type they declare, and its body, as the client hands
// them to the decoding.
struct Reply {
  HeaderLines header_lines;
  // Worked out once, by reply_of. Header lines changed later do not change it, which is why
  // declared_type parses the lines again.
  ContentType type;
  std::string body;
};

// The type must be read from the lines before they are moved into the reply.
Reply reply_of(HeaderLines header_lines, std::string body) {
  ContentType type = content_type_of(header_value(header_lines, u"Content-Type"));
  return {std::move(header_lines), std::move(type), std::move(body)};
}

// Stops at the choice of decoding, so that a test can compare the choice itself and not only the
// text it leads to.
TextDecoding decoding_of(const Reply& reply) {
  return body_decoding(
      reply.body,
      {.media_type = reply.type.media_type, .charset = reply.type.charset, .header_lines = reply.header_lines});
}

ContentType declared_type(const HeaderLines& lines) { return content_type_of(header_value(lines, u"Content-Type")); }

// The text of the reply's body, as the console receives it.
Text body_text(const Reply& reply) { return decode_text(reply.body, decoding_of(reply)); }

// An empty content type gives a reply with no header lines at all, which is a different case from
// a Content-Type line without a value.
Text text_of(const Text& content_type, std::string body) {
  Reply reply =
      reply_of(content_type.empty() ? HeaderLines{} : HeaderLines{u"Content-Type: " + content_type}, std::move(body));
  return body_text(reply);
}

struct Case {
  Text content_type;  // empty: no Content-Type line
  // Rows with zero bytes pass the length too, as in std::string("\0A", 2), since a bare literal
  // would end at the first zero.
  std::string body;
  // The whole text, including a leading U+FEFF and each U+FFFD.
  Text expected;
};

// A failed row does not stop the rest; the message names it by content type and body.
void expect_texts(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(text_of(c.content_type, c.body), c.expected) << to_utf8(c.content_type) << " | " << c.body;
}

// With no charset, text/plain reads a byte per character (E9 gives U+00E9), while text/xml takes
// ASCII alone (E9 gives U+FFFD). An unknown charset name falls back to a byte per character, so C3
// A9 stays two characters. In the UTF-16LE row the bytes FF FE 41 00 42 give the mark and "A"; the
// lone 42 at the end adds nothing.
TEST(EncodedBody, CharsetFromContentType) {
  expect_texts({
      {u"text/plain", "\xE9", u"\u00E9"},
      {u"text/xml", "\xE9", u"\uFFFD"},
      {u"text/xml", "a\x7F", u"a\x7F"},
      {u"", "\xE9\x01", u"\u00E9\x01"},
      {u"application/json", "\xC3\xA9", u"\u00C3\u00A9"},
      {u"application/octet-stream; charset=utf-8", "\xC3\xA9", u"\u00E9"},
      {u"text/plain; charset=no-such-charset", "\xC3\xA9", u"\u00C3\u00A9"},
      {u"text/plain; charset=ISO-8859-14", "\xA1", u"\u00A1"},
      {u"text/plain; charset=TIS-620", "\xA1", u"\u00A1"},
      {u"text/plain; charset=\"UTF-8\"", "\xEF\xBB\xBFz\xE2\x82\xAC", u"\uFEFFz\u20AC"},
      // One U+FFFD per maximal invalid part.
      {u"text/plain; charset=utf8", "a\xE2\x82z\xFF\xF0\x9F\x98", u"a\uFFFDz\uFFFD\uFFFD"},
      {u"text/plain; charset=us-ascii", "a\x80\xFF", u"a\uFFFD\uFFFD"},
      {u"text/plain; charset=UTF-16LE",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       u"\uFEFFA"},
      {u"text/plain; charset=UTF-16BE", std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), u"\uFEFFA\U0001F600"},
      {u"text/plain; charset=unicodeFFFE", std::string("\0A", 2), u"A"},
      {u"text/plain; charset=UTF-32LE", std::string("\xFF\xFE\0\0A\0\0\0", 8), u"\uFEFFA"},
      {u"text/plain; charset=UTF32BE", std::string("\0\0\0A\0\x01\xF6\0", 8), u"A\U0001F600"},
      {u"text/plain; charset=windows-1252", "\x80", u"\u20AC"},
      {u"text/plain; charset=Shift_JIS", "\x82\xA0", u"\u3042"},
      {u"text/plain; charset=KOI8-R", "\xC1", u"\u0430"},
      {u"text/plain; charset=IBM037", "\xC8\x89", u"Hi"},
      {u"text/plain; charset=UTF-7", "+AOk-", u"\u00E9"},
      {u"text/plain; charset=GB18030", "\x81\x30\x81\x30", u"\u0080"},
      // Invalid bytes of a multi-byte code page become U+FFFD; decoding goes on.
      {u"text/plain; charset=Shift_JIS", "a\x82", u"a\uFFFD"},
      {u"text/plain; charset=EUC-KR", "\xFFz", u"\uFFFDz"},
  });
}

// Under a name that gives no byte order, a body that begins with the big-endian mark is
// big-endian; every other body reads as its name says, the names without an order
// little-endian. The mark stays the text's first character.
TEST(EncodedBody, ByteOrderOfUtf16AndUtf32) {
  // "T\u00FCr" in each form, with its mark and without.
  const std::string be16("\xFE\xFF\0T\0\xFC\0r", 8), le16("\xFF\xFET\0\xFC\0r\0", 8);
  // Four units of four bytes each, the mark included. The length is spelled out because the first
  // byte is already zero.
  const std::string be32("\0\0\xFE\xFF\0\0\0T\0\0\0\xFC\0\0\0r", 16);
  const std::string le32("\xFF\xFE\0\0T\0\0\0\xFC\0\0\0r\0\0\0", 16);
  // Cuts off the mark alone, two bytes in UTF-16 and four in UTF-32, so each bare body begins with
  // the unit of "T".
  const std::string bare_be16 = be16.substr(2), bare_le16 = le16.substr(2), bare_be32 = be32.substr(4),
                    bare_le32 = le32.substr(4);
  const Text marked = u"\uFEFFT\u00FCr", text = u"T\u00FCr";
  // Each unit of the other order: the mark reads as U+FFFE.
  const Text swapped = u"\uFFFE\u5400\uFC00\u7200", bare_swapped = u"\u5400\uFC00\u7200";
  // A 32-bit unit of the other order is beyond U+10FFFF.
  const Text invalid32(4, u'\uFFFD'), bare_invalid32(3, u'\uFFFD');
  // The three texts are what the three bodies must give, in the same order: big_endian_mark
  // belongs to big_endian, little_endian_mark to little_endian, no_mark to bare. The rows are
  // filled by position, so a new field has to keep this pairing.
  struct Row {
    Text charset;
    Text big_endian_mark, little_endian_mark, no_mark;
    std::string big_endian, little_endian, bare;
  };
  // The swapped rows are names that do give an order: "utf-16le" keeps to it even when the body
  // starts FE FF, so 00 54 is read as U+5400. Under "utf-32le" the mark 00 00 FE FF is the unit
  // FFFE0000, which becomes one U+FFFD.
  const Row rows[] = {
      {u"utf-16", marked, marked, text, be16, le16, bare_le16},
      {u"UTF16", marked, marked, text, be16, le16, bare_le16},
      {u"utf-16le", swapped, marked, text, be16, le16, bare_le16},
      {u"utf-16be", marked, swapped, text, be16, le16, bare_be16},
      {u"utf-32", marked, marked, text, be32, le32, bare_le32},
      {u"utf-32le", invalid32, marked, text, be32, le32, bare_le32},
      // Without a mark nothing is guessed: big-endian units under a name without an order are
      // read little-endian.
      {u"utf-16", marked, marked, bare_swapped, be16, le16, bare_be16},
      {u"utf-32", marked, marked, bare_invalid32, be32, le32, bare_be32},
  };
  for (const Row& row : rows) {
    // HTML bodies are also searched for declarations. These have none, so both types must give the
    // same text.
    for (const Text& type : {u"text/plain; charset=" + row.charset, u"text/html; charset=" + row.charset}) {
      expect_texts({
          {type, row.big_endian, row.big_endian_mark},
          {type, row.little_endian, row.little_endian_mark},
          {type, row.bare, row.no_mark},
      });
    }
  }
}

TEST(EncodedBody, AContentCodingIsNeverUndone) {
  // The body is decoded by its charset as it came, compressed or not.
  for (const Text coding : {u"gzip", u"deflate", u"br", u"gzip, identity"}) {
    // Four bytes come out as four characters, because plain text without a charset reads a byte
    // per character: 8B gives U+008B and FF gives U+00FF.
    Reply reply = reply_of({u"Content-Type: text/plain", u"Content-Encoding: " + coding}, "\x1F\x8B\x08\xFF");
    EXPECT_EQ(body_text(reply), u"\x1F\u008B\x08\u00FF") << to_utf8(coding);
  }
  // Here 8B cannot start a UTF-8 sequence and becomes one U+FFFD, while C3 A9 after it still reads
  // as U+00E9.
  Reply utf8 = reply_of({u"Content-Type: text/plain; charset=utf-8", u"Content-Encoding: gzip"}, "\x1F\x8B\xC3\xA9");
  EXPECT_EQ(body_text(utf8), u"\x1F\uFFFD\u00E9");
}

// Upper and lower case are both found, but the rest of the spelling counts: "utf_8" and "UTF-8 "
// with its trailing blank have no code page.
TEST(Charsets, NamesAndAliases) {
  struct Entry {
    Text name;
    // Empty when the name has no code page. A body under such a name reads a byte per character,
    // as the ISO-8859-14 and TIS-620 rows of CharsetFromContentType show.
    std::optional<int> code_page;
  };
  // clang-format off
  const Entry entries[] = {
      {u"US-ASCII", 20127},        {u"ascii", 20127},          {u"ANSI_X3.4-1968", 20127},
      {u"iso646-us", 20127},       {u"cp367", 20127},          {u"csASCII", 20127},
      {u"ISO-8859-1", 28591},      {u"ISO_8859-1:1987", 28591}, {u"LATIN1", 28591},
      {u"l1", 28591},              {u"ibm819", 28591},         {u"ISO-8859-15", 28605},
      {u"Latin-9", 28605},         {u"windows-1250", 1250},    {u"WINDOWS-1258", 1258},
      {u"utf-8", 65001},           {u"UTF8", 65001},           {u"csUTF8", 65001},
      {u"utf7", 65000},            {u"UTF-16", 1200},          {u"utf16le", 1200},
      {u"ISO-10646-UCS-2", 1200},  {u"UTF16BE", 1201},         {u"unicodeFFFE", 1201},
      {u"UTF-32", 12000},          {u"UTF32LE", 12000},        {u"utf-32be", 12001},
      {u"KOI8-U", 21866},          {u"MS_Kanji", 932},         {u"windows-31j", 932},
      {u"gb2312", 936},            {u"Big5", 950},             {u"csEUCKR", 51949},
      {u"GB18030", 54936},         {u"HZ-GB-2312", 52936},     {u"cp437", 437},
      {u"850", 850},               {u"ebcdic-cp-us", 37},      {u"ebcdic-us-37+euro", 1140},
      {u"ISO_646.irv:1991", 20127}, {u"ISO-8859-8-I", 38598},  {u"mac", 10000},
      // Names without a code page, and names that are not charsets.
      {u"ISO-8859-14", std::nullopt}, {u"TIS-620", std::nullopt}, {u"ISO-10646-UCS-4", std::nullopt},
      {u"UCS-4BE", std::nullopt},     {u"UTF-8 ", std::nullopt},  {u"", std::nullopt},
      {u"utf_8", std::nullopt},
  };
  // clang-format on
  for (const Entry& e : entries) EXPECT_EQ(code_page_of(e.name), e.code_page) << to_utf8(e.name);
}

TEST(MetaScan, DeclarationsInTheHead) {
  // One character if the declared UTF-8 is used, two if the declaration is missed, so the end of
  // the text tells which happened.
  const std::string utf8_e = "\xC3\xA9";
  // The second row has a charset in the header as well, and the meta tag wins over it.
  expect_texts({
      {u"text/html", "<html><head><meta charset=\"utf-8\"></head><body>" + utf8_e,
       u"<html><head><meta charset=\"utf-8\"></head><body>\u00E9"},
      {u"text/html; charset=ISO-8859-1", "<HTML><HEAD><META CHARSET=utf-8>" + utf8_e,
       u"<HTML><HEAD><META CHARSET=utf-8>\u00E9"},
      {u"text/html", "<html><head><meta charset='koi8-r'>\xC1", u"<html><head><meta charset='koi8-r'>\u0430"},
      {u"application/xhtml+xml", "<html><head><meta charset=utf-8>" + utf8_e,
       u"<html><head><meta charset=utf-8>\u00E9"},
      {u"text/html-sandboxed", "<html><head><meta charset=utf-8>" + utf8_e, u"<html><head><meta charset=utf-8>\u00E9"},
  });
}

TEST(MetaScan, WhereDeclarationsCount) {
  struct Scan {
    const char* name;
    std::string html;
    // Whether the declaration must decide the charset in place of the one in the header.
    bool counts;
  };
  // A declaration counts once HTML and then HEAD have opened, with no BODY or TITLE in between,
  // and outside comments and the contents of TITLE and SCRIPT. Its first attribute must be charset
  // or http-equiv, so "content first" fails. The end of HEAD does not stop the search: a meta tag
  // in the body after it still counts.
  const Scan scans[] = {
      {"before the HTML tag", "<head><meta charset=utf-8></head><html>", false},
      {"HTML tag in a comment", "<!-- <html><head> --><meta charset=utf-8>", false},
      {"inside a comment", "<html><head><!-- <meta charset=utf-8> -->", false},
      {"comment before it", "<html><head><!-- x --><meta charset=utf-8>", true},
      {"BODY before HEAD", "<html><body><head><meta charset=utf-8>", false},
      {"TITLE before HEAD", "<html><title>t</title><head><meta charset=utf-8>", false},
      {"tags before HEAD pass", "<html lang=de><link rel=x><head><meta charset=utf-8>", true},
      {"upper case, tags between", "<HTML><P><HEAD><I>x</I><META CHARSET=utf-8>", true},
      {"blanks of every kind", "<\thtml><\nhead><\r meta charset=utf-8>", true},
      {"blanks before names", "< html>< head>< meta charset=utf-8>", true},
      {"after TITLE in the head", "<html><head><title><meta charset=koi8-r></title ><meta charset=utf-8>", true},
      {"inside TITLE", "<html><head><title><meta charset=utf-8>", false},
      {"inside SCRIPT", "<html><head><script>'<meta charset=utf-8>'</script>", false},
      {"after SCRIPT", "<html><head><script src=x></SCRIPT><meta charset=utf-8>", true},
      {"after BODY in the head", "<html><head></head><body><p><meta charset=utf-8>", true},
      {"first attribute other", "<html><head><meta name=x charset=utf-8>", false},
      {"http-equiv first", "<html><head><meta http-equiv=Content-Type content='text/html; charset=utf-8'>", true},
      {"content first", "<html><head><meta content='text/html; charset=utf-8' http-equiv=Content-Type>", false},
      {"bare content", "<html><head><meta http-equiv=\"content-type\" content=text/html;charset=utf-8>", true},
  };
  // Each at every place in the first blocks of bytes, after tags that do not matter.
  for (const Scan& s : scans) {
    for (std::size_t place = 0; place < 40; ++place) {
      // Place 1 puts "<p>" in front, place 4 puts "<p>xxx", so each step moves the snippet on by
      // one byte. Place 0 is kept apart because place - 1 would wrap around to a huge length.
      const std::string before = place == 0 ? "" : "<p>" + std::string(place - 1, 'x');
      const Text text = text_of(u"text/html; charset=ISO-8859-1", before + s.html + "\xC3\xA9");
      // The last two bytes are C3 A9: one U+00E9 when utf-8 was declared, but ending in U+00A9
      // under the header's ISO-8859-1.
      EXPECT_EQ(text.back() == u'\u00E9', s.counts) << s.name << " at " << place;
    }
  }
}

TEST(MetaScan, HttpEquivChangesTheHeaderLines) {
  Reply reply = reply_of({u"Content-Type: text/html; charset=koi8-r", u"Server: x"},
                         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/plain\">"
                         "<meta http-equiv=Refresh content=\"5; url=/\"><meta http-equiv=server content=''>\xE9");
  // Copied before the decoding, to show afterwards that the decoding left the header lines alone.
  const Reply as_read = reply;
  const Text text = body_text(reply);
  const HeaderLines declared = with_declarations(reply.header_lines, scan_meta(reply.body).http_equiv);
  // A declared name that is already present replaces that line where it stands, a new name goes to
  // the end, and empty content removes the line. Names match whatever their case: "server" takes
  // away "Server: x".
  EXPECT_EQ(declared, (HeaderLines{u"Content-Type: text/plain", u"Refresh: 5; url=/"}));
  // A declared type without charset brings the "text" default.
  EXPECT_EQ(declared_type(declared).media_type, u"text/plain");
  EXPECT_EQ(declared_type(declared).charset, u"ISO-8859-1");
  // A default TextDecoding reads a byte per character, so the final E9 is U+00E9. The koi8-r of
  // the header no longer plays a part.
  EXPECT_EQ(decoding_of(reply), TextDecoding{});
  EXPECT_EQ(text.back(), u'\u00E9');
  // The declarations act on a copy: the reply stays as it was read.
  EXPECT_EQ(reply.header_lines, as_read.header_lines);
  EXPECT_EQ(declared_type(reply.header_lines).charset, u"koi8-r");

  Reply other = reply_of({u"Content-Type: text/html"},
                         "<html><head><meta http-equiv=content-type content=\"application/json\">\xC3\xA9");
  // The text has one character per byte here, so an offset counted in body bytes also finds the
  // last two characters.
  EXPECT_EQ(body_text(other).substr(other.body.size() - 2), u"\u00C3\u00A9");
  EXPECT_EQ(decoding_of(other), TextDecoding{});

  // A charset attribute wins over a declared Content-Type, wherever it stands.
  Reply both = reply_of({u"Content-Type: text/html"},
                        "<html><head><meta charset=utf-8><meta http-equiv=Content-Type content='text/html; "
                        "charset=koi8-r'>\xC3\xA9");
  EXPECT_EQ(body_text(both).back(), u'\u00E9');
  // The koi8-r declaration comes later in the body and still loses.
  EXPECT_EQ(decoding_of(both), TextDecoding{TextDecoding::Form::Utf8});
}

TEST(MetaScan, DeclarationsAddNoLinesBeyondTheHeaderBudget) {
  std::string body = "<html><head>";
  // Each name is new, so each tag would add a line if nothing limited them.
  for (int i = 0; i < 20000; ++i) body += "<meta http-equiv=X-" + std::to_string(i) + " content=a>";
  // Names already present are still replaced once the budget is spent.
  body += "<meta http-equiv=Content-Type content='text/html; charset=utf-8'>\xC3\xA9";
  Reply reply = reply_of({u"Content-Type: text/html"}, body);
  // U+00E9 shows that the charset of the last tag was used, although thousands of declarations
  // before it found no room.
  EXPECT_EQ(body_text(reply).back(), u'\u00E9');
  const HeaderLines declared = with_declarations(reply.header_lines, scan_meta(reply.body).http_equiv);
  EXPECT_EQ(declared.size(), kMaxHeaderLines);
  EXPECT_EQ(declared.front(), u"Content-Type: text/html; charset=utf-8");
  // The reply began with one line, and X-0 to X-253 are 254 more, which makes 255 in all. Later
  // names are dropped; they do not push out earlier ones.
  EXPECT_EQ(declared.back(), u"X-253: a");
}

TEST(XmlDetection, MarksAndDeclarations) {
  // A lone E9 is invalid as UTF-8, so U+00E9 in the text proves that the declaration was followed.
  const std::string decl_latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
  // The order is mark, then declaration, then UTF-8; the charset of Content-Type is passed over.
  // Two zero bytes beside FE FF or FF FE rule out a UTF-16 mark, and those four bytes read as four
  // characters. In a declaration the name "encoding" must be lower case and its value quoted,
  // while blanks inside the quotes are ignored. text/svg+xml is not treated as XML: its C3 A9
  // becomes two U+FFFD, as in ASCII.
  expect_texts({
      // The mark decides and stays part of the text.
      {u"application/xml", "\xEF\xBB\xBF<a>\xC3\xA9</a>", u"\uFEFF<a>\u00E9</a>"},
      {u"application/xml", "\xFF\xFE" + utf16le("<a/>"), u"\uFEFF<a/>"},
      {u"application/xml", "\xFE\xFF" + utf16be("<a/>"), u"\uFEFF<a/>"},
      {u"application/xml",
       std::string("\xFE\xFF"
                   "A",
                   3),
       u"\uFEFF"},
      {u"application/xml", std::string("\0\0\xFE\xFF", 4), std::u16string(u"\0\0\u00FE\u00FF", 4)},
      {u"application/xml", std::string("\xFF\xFE\0\0", 4), std::u16string(u"\u00FF\u00FE\0\0", 4)},
      {u"application/xml", std::string("\0\0\xFF\xFE", 4), std::u16string(u"\0\0\u00FF\u00FE", 4)},
      {u"application/xml", std::string("\xFE\xFF\0\0", 4), std::u16string(u"\u00FE\u00FF\0\0", 4)},
      // Too short for a mark.
      {u"application/xml", "\xFF\xFE", u"\uFFFD\uFFFD"},
      // 8-bit declarations.
      {u"application/xml; charset=utf-8", decl_latin1, from_latin1(decl_latin1)},
      {u"application/xml", "<?xml version='1.0' encoding = ' koi8-r '?>\xC1",
       u"<?xml version='1.0' encoding = ' koi8-r '?>\u0430"},
      {u"application/xml", "<?xml version=\"1.0\"?>\xC3\xA9", u"<?xml version=\"1.0\"?>\u00E9"},
      {u"application/xml", "<?xml Encoding=\"ISO-8859-1\"?>\xC3\xA9", u"<?xml Encoding=\"ISO-8859-1\"?>\u00E9"},
      {u"application/xml", "<?xml encoding=\"\"?>\xC3\xA9", u"<?xml encoding=\"\"?>\u00E9"},
      {u"application/xml", "<?xml encoding=ISO-8859-1?>\xC3\xA9", u"<?xml encoding=ISO-8859-1?>\u00E9"},
      // Without its ">" there is no declaration.
      {u"application/xml", "<?xml encoding=\"ISO-8859-1\"\xC3\xA9", u"<?xml encoding=\"ISO-8859-1\"\u00E9"},
      // No declaration: UTF-8, whatever Content-Type says.
      {u"application/xml; charset=ISO-8859-1", "<a>\xC3\xA9</a>", u"<a>\u00E9</a>"},
      {u"application/xml-dtd", "\xC3\xA9", u"\u00E9"},
      {u"application/xml-external-parsed-entity", "\xC3\xA9", u"\u00E9"},
      {u"image/svg+xml; charset=ISO-8859-1", "\xC3\xA9", u"\u00E9"},
      {u"text/svg+xml", "\xC3\xA9", u"\uFFFD\uFFFD"},
      {u"application/xml", "", u""},
  });
}

TEST(XmlDetection, WideAndEbcdicDeclarations) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><a/>";
  // 16-bit declarations name their charset like any other.
  EXPECT_EQ(text_of(u"application/xml", utf16le(decl)), from_ascii(decl));
  // There is no mark here: the zero byte before each character is enough to find the declaration.
  EXPECT_EQ(text_of(u"application/xml", utf16be("<?xml encoding='UTF-16BE'?>")), u"<?xml encoding='UTF-16BE'?>");
  // The 16-bit form serves only to read the declaration. The charset it names then decodes the raw
  // bytes, so each zero byte becomes a character of its own.
  EXPECT_EQ(text_of(u"application/xml", utf16le("<?xml encoding='windows-1252'?>")),
            from_latin1(utf16le("<?xml encoding='windows-1252'?>")));
  // 32-bit forms read the character byte of each unit.
  std::string ucs4be;
  // The count of 3 keeps the zero bytes, so "<" becomes 00 00 00 3C.
  for (const char c : std::string("<?xml encoding=\"UTF-32BE\"?>")) ucs4be += std::string("\0\0\0", 3) + c;
  EXPECT_EQ(text_of(u"application/xml", ucs4be), u"<?xml encoding=\"UTF-32BE\"?>");
  std::string ucs4le;
  for (const char c : std::string("<?xml encoding=\"UTF-32LE\"?>")) ucs4le += c + std::string("\0\0\0", 3);
  EXPECT_EQ(text_of(u"application/xml", ucs4le), u"<?xml encoding=\"UTF-32LE\"?>");
  std::string unusual;  // 00 00 3C 00: the character in the third byte
  for (const char c : std::string("<?xml encoding='ISO-8859-1'?>")) unusual += std::string("\0\0", 2) + c + '\0';
  // ISO-8859-1 is applied to the bytes as they came, so each unit gives four characters, three of
  // them U+0000.
  EXPECT_EQ(text_of(u"application/xml", unusual), from_latin1(unusual));
  // Only the character byte of a 32-bit unit counts: the other bytes may hold anything.
  std::string wide_be("\0\0\0<", 4);
  // The first unit stays plain, 00 00 00 3C; those after it look like 00 01 80 3F, and the
  // declaration must still be found from their last bytes.
  for (const char c : std::string("?xml encoding='ISO-8859-1'?>")) wide_be += std::string("\0\x01\x80", 3) + c;
  EXPECT_EQ(text_of(u"application/xml", wide_be), from_latin1(wide_be));
  std::string wide_le("<\0\0\0", 4);
  // The mirror image, with the character first: "?" is 3F 80 01 00.
  for (const char c : std::string("?xml encoding='ISO-8859-1'?>")) wide_le += c + std::string("\x80\x01\0", 3);
  EXPECT_EQ(text_of(u"application/xml", wide_le), from_latin1(wide_le));
  // EBCDIC 037: <?xml version="1.0" encoding="IBM037"?><a>Hi</a>
  EXPECT_EQ(
      text_of(u"application/xml", hex_bytes("4c6fa7949340a58599a28996957e7ff14bf07f4085958396848995877e7fc9c2d4f0f3"
                                            "f77f6f6e4c816ec8894c61816e")),
      u"<?xml version=\"1.0\" encoding=\"IBM037\"?><a>Hi</a>");
}

}  // namespace
}  // namespace ioswitch
