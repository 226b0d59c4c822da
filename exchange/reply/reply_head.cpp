/*
 * Reads the start of a reply: the status line, its code and the header lines, then the facts
 * derived from those lines. read_head repeats until the code is final, and each round starts from
 * an empty record, so nothing of a dropped interim reply is left. The facts are derived once after
 * that loop, so a line added later through add_header_line does not change them.
 */
#include "exchange/reply/reply_head.h"

#include "common/failures.h"
#include "common/integer_text.h"
#include "exchange/reply/line_reader.h"

namespace ioswitch {

namespace {

// 101 counts as final although it is a 1xx code. A missing code (-1) divides to 0, so it ends the
// loop in read_head too.
bool is_interim(std::int32_t code) { return code / 100 == 1 && code != 101; }

// Reads one status line and its header block into a fresh record.
void read_one_head(InputBuffer& input, Reply& reply) {
  reply = Reply{};
  reply.status_line = read_line(input);
  reply.status_code = status_code_of(reply.status_line);
  // The line after the status line must arrive whole.
  Text line = read_line(input);
  while (!line.empty()) {
    add_header_line(reply, std::move(line));
    // A close inside the block ends it; its unfinished last line stays unread input.
    std::optional<Text> next = next_line(input);
    if (!next) break;
    line = std::move(*next);
  }
}

}  // namespace

std::int32_t status_code_of(TextView status_line) {
  const auto space = status_line.find(u' ');
  if (space == TextView::npos) return -1;
  TextView code = trim(status_line.substr(space + 1));
  // "HTTP/1.1 200.5 OK" leaves "200.5 OK", then "200.5", then "200"; where a separator is absent,
  // find gives npos and the text stays whole.
  code = code.substr(0, code.find(u' '));
  code = code.substr(0, code.find(u'.'));
  return parse_int32(code).value_or(-1);
}

HeadFacts head_facts_of(const HeaderLines& lines) {
  HeadFacts facts;
  ContentType type = content_type_of(header_value(lines, u"Content-Type"));
  facts.media_type = std::move(type.media_type);
  facts.charset = std::move(type.charset);
  if (const auto length = header_value(lines, u"Content-Length")) {
    const std::int64_t value = parse_int64(*length).value_or(-1);
    // A negative or unreadable length leaves the field empty, as if the header were absent, so a
    // set value is at least 0.
    if (value >= 0) facts.content_length = value;
  }
  facts.transfer_coding = header_value(lines, u"Transfer-Encoding").value_or(Text());
  facts.www_challenges = header_values(lines, u"WWW-Authenticate");
  facts.proxy_challenges = header_values(lines, u"Proxy-Authenticate");
  return facts;
}

void add_header_line(Reply& reply, Text line) {
  // Checked before the line is stored, so the list stops at kMaxHeaderLines, head and trailer
  // lines counted together.
  if (reply.header_lines.size() >= kMaxHeaderLines) throw EIdReadLnMaxLineLengthExceeded(kMaxLineLengthExceeded);
  reply.header_lines.push_back(std::move(line));
}

void read_head(InputBuffer& input, Reply& reply) {
  do {
    read_one_head(input, reply);
  } while (is_interim(reply.status_code));
  reply.head = head_facts_of(reply.header_lines);
}

}  // namespace ioswitch
