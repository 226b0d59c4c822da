#include "common/trace.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace ioswitch {

namespace {

using Clock = std::chrono::steady_clock;

struct HeldLine {
  std::int64_t ms;
  Text text;
};

// The state of the one trace of a run.
struct TraceState {
  Clock::time_point start;
  bool password_known = false;
  std::vector<HeldLine> held;
  std::vector<Text> masks;              // the password's forms in text, longest first
  std::vector<std::string> byte_masks;  // its forms on the wire, longest first
  std::string query_value;              // the request's PW= value: the form sent, up to a "#"
  TraceReceived received;
};

TraceState* state = nullptr;

template <typename String>
void keep_form(std::vector<String>& forms, String form) {
  if (form.empty() || std::find(forms.begin(), forms.end(), form) != forms.end()) return;
  const auto shorter =
      std::find_if(forms.begin(), forms.end(), [&](const String& kept) { return kept.size() < form.size(); });
  forms.insert(shorter, std::move(form));
}

// How many units of `text` from `at` on `form` stands in; 0 where it does not. A "?" of a
// form stands for more than itself: that is how the request sends a character outside ASCII.
// In a text it also stands for any one character outside ASCII, as a console without the
// character shows it. In bytes, a run of "?" stands for a run of "?" and bytes outside ASCII
// long enough for as many characters: the characters in whatever set a device sends them
// back (UTF-8, Latin-1, Windows-1252...).
std::size_t form_at(TextView text, std::size_t at, TextView form) {
  if (text.size() - at < form.size()) return 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char16_t c = text[at + i];
    if (c != form[i] && !(form[i] == u'?' && c >= 0x80)) return 0;
  }
  return form.size();
}

std::size_t form_at(std::string_view bytes, std::size_t at, std::string_view form) {
  // A character outside ASCII takes one to four bytes.
  const auto unknown = [](char byte) { return byte == '?' || static_cast<unsigned char>(byte) >= 0x80; };
  std::size_t b = at;
  for (std::size_t f = 0; f < form.size();) {
    if (form[f] == '?') {
      std::size_t marks = 0, run = 0;
      while (f < form.size() && form[f] == '?') ++f, ++marks;
      while (b < bytes.size() && unknown(bytes[b])) ++b, ++run;
      if (run < marks || run > 4 * marks) return 0;
    } else if (b < bytes.size() && bytes[b] == form[f]) {
      ++f, ++b;
    } else {
      return 0;
    }
  }
  return b - at;
}

bool only_stars(auto form) {
  return std::all_of(form.begin(), form.end(), [](auto c) { return c == '*'; });
}

// Every occurrence of any form replaced by `mask`, from the left; at each place the longest
// form that fits is taken. A mask next to what is left can make a form that holds a star anew ("*b" in "*bb" leaves
// "***b"), so the text is masked again until no such form stands in it; each round takes away characters other than
// stars, so the rounds end. A form of stars alone is masked once, with the run of stars it stands in: the mask is made
// of it.
template <typename String, typename View>
String masked(View text, const std::vector<String>& forms, View mask) {
  String out(text);
  for (bool first = true;; first = false) {
    String next;
    next.reserve(out.size());
    bool again = false;
    for (std::size_t i = 0; i < out.size();) {
      std::size_t length = 0;
      const auto found = std::find_if(forms.begin(), forms.end(), [&](const String& form) {
        if (!first && only_stars(View(form))) return false;
        length = form_at(View(out), i, View(form));
        return length != 0;
      });
      if (found == forms.end()) {
        next += out[i++];
      } else if (only_stars(View(*found))) {
        // The whole run of stars, so that a line masked twice (on the wire, then as written)
        // shows one mask.
        next += mask;
        while (i < out.size() && out[i] == '*') ++i;
      } else {
        next += mask;
        i += length;
        again = true;
      }
    }
    out = std::move(next);
    if (!again) return out;
  }
}

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// `prefix` and the two hex digits of a code below 0x100: "\\x" for the trace's escapes, "%" for
// the request's percent-encoding.
void append_code(Text& out, TextView prefix, unsigned code) {
  out += prefix;
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// A text with every control character shown as \xNN.
Text escaped_text(TextView text) {
  Text out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      append_code(out, u"\\x", c);
    } else {
      out += c;
    }
  }
  return out;
}

// One line whatever the text holds: line ends at its end are dropped (a report's message has
// them), every other control character is shown as \xNN. The password is masked in the line
// as it is written, its milliseconds too.
void write_now(std::int64_t ms, TextView text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  Text line(u"[");
  line += decimal(ms);
  line += u" ms] ";
  line += escaped_text(text);
  trace_detail::sink->write_line(masked<Text, TextView>(line, state->masks, u"***"));
}

void send_held() {
  std::vector<HeldLine> held = std::move(state->held);
  state->held.clear();
  for (const HeldLine& line : held) write_now(line.ms, line.text);
}

std::int64_t elapsed() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state->start).count();
}

Text escaped_bytes(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char16_t>(b);
    } else {
      append_code(out, u"\\x", b);
    }
  }
  return out;
}

}  // namespace

namespace trace_detail {

void start(TraceSink* sink) noexcept {
  try {
    state = new TraceState();
    state->start = Clock::now();
    trace_detail::sink = sink;
  } catch (...) {
    state = nullptr;
  }
}

void end() noexcept {
  if (state == nullptr) return;
  try {
    send_held();
  } catch (...) {
  }
  delete state;
  state = nullptr;
  trace_detail::sink = nullptr;
}

}  // namespace trace_detail

void trace(TextView line) noexcept {
  if (state == nullptr) return;
  try {
    if (state->password_known) write_now(elapsed(), line);
    else state->held.push_back({elapsed(), Text(line)});
  } catch (...) {
    // A line that cannot be made is left out.
  }
}

void trace_wire(TextView prefix, std::string_view bytes) noexcept {
  if (state == nullptr) return;
  try {
    Text line(prefix);
    line += escaped_bytes(masked<std::string, std::string_view>(bytes, state->byte_masks, "***"));
    trace(line);
  } catch (...) {
  }
}

void trace_request_line(std::string_view bytes) noexcept {
  if (state == nullptr) return;
  try {
    // The value is found in the line as sent, before any other masking: it is the password as
    // sent (up to a "#", which ends the query), whatever it holds; where the line does not hold
    // that form, up to the query's last "&State=", which is the program's own, or else up to
    // the blank before the protocol.
    const auto masked_part = [](std::string_view part) {
      return masked<std::string, std::string_view>(part, state->byte_masks, "***");
    };
    const std::size_t value = bytes.find("?PW=");
    std::size_t end = std::string_view::npos;
    if (value != std::string_view::npos && bytes.substr(value + 4).starts_with(state->query_value))
      end = value + 4 + state->query_value.size();
    else if (value != std::string_view::npos) end = bytes.rfind("&State=");
    if (value != std::string_view::npos && (end == std::string_view::npos || end < value + 4)) end = bytes.rfind(' ');
    if (value == std::string_view::npos || end == std::string_view::npos || end < value + 4) {
      trace_wire(u"> ", masked_part(bytes));
      return;
    }
    trace_wire(u"> ", masked_part(bytes.substr(0, value + 4)) + "***" + masked_part(bytes.substr(end)));
  } catch (...) {
  }
}

namespace trace_detail {

void set_password(TextView typed) noexcept {
  if (state == nullptr) return;
  try {
    Text sent;
    for (const char16_t c : typed) {
      if (c < 0x20 || c == 0x7F) {
        append_code(sent, u"%", c);
      } else {
        sent += c < 0x80 ? c : u'?';
      }
    }
    std::string sent_bytes(sent.begin(), sent.end());  // ASCII only
    keep_form(state->byte_masks, sent_bytes);
    keep_form(state->byte_masks, to_utf8(typed));
    if (std::all_of(typed.begin(), typed.end(), [](char16_t c) { return c <= 0xFF; }))
      keep_form(state->byte_masks, std::string(typed.begin(), typed.end()));
    // The forms in the lines as written: the typed one with its control characters escaped,
    // the sent one, and each form on the wire as its bytes are shown.
    keep_form(state->masks, escaped_text(typed));
    keep_form(state->masks, sent);
    for (const std::string& bytes : state->byte_masks) keep_form(state->masks, escaped_bytes(bytes));
    // A "#" ends the request's query: the device gets only what stands before it, so that part
    // is the password as sent.
    if (const std::size_t hash = sent.find(u'#'); hash != Text::npos) {
      keep_form(state->masks, sent.substr(0, hash));
      keep_form(state->byte_masks, sent_bytes.substr(0, hash));
    }
    state->query_value = sent_bytes.substr(0, sent_bytes.find('#'));
    state->password_known = true;
    send_held();
  } catch (...) {
    // Without its forms the password could not be masked: the held lines and all that follow
    // are dropped rather than shown.
    state->held.clear();
    trace_detail::sink = nullptr;
  }
}

std::int64_t milliseconds() noexcept { return state == nullptr ? 0 : elapsed(); }

}  // namespace trace_detail

void trace_received(std::size_t bytes) noexcept {
  if (state == nullptr || bytes == 0) return;
  const std::int64_t now = elapsed();
  if (state->received.bytes == 0) state->received.first_ms = now;
  state->received.last_ms = now;
  state->received.bytes += bytes;
}

TraceReceived trace_received_so_far() noexcept { return state == nullptr ? TraceReceived{} : state->received; }

Text address_text(bool ipv6, const std::uint8_t* bytes) {
  if (!ipv6) {
    Text out;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) out += u'.';
      out += decimal(bytes[i]);
    }
    return out;
  }
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The longest run of two or more zero groups is written "::".
  int best = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) best = i, best_length = j - i;
    i = j == i ? i + 1 : j;
  }
  Text out;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += u"::";
      i += best_length - 1;
      continue;
    }
    if (!out.empty() && out.back() != u':') out += u':';
    Text group;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = groups[i] >> shift & 0xF;
      if (digit != 0 || !group.empty() || shift == 0) group += kHex[digit];
    }
    out += group;
  }
  return out;
}

}  // namespace ioswitch
