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

// Every occurrence of any form replaced by `mask`, from the left; at each place the longest
// form that fits is taken.
template <typename String, typename View>
String masked(View text, const std::vector<String>& forms, View mask) {
  if (forms.empty()) return String(text);
  String out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto found =
        std::find_if(forms.begin(), forms.end(), [&](const String& form) { return text.substr(i).starts_with(form); });
    if (found != forms.end()) {
      out += mask;
      i += found->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// One line whatever the text holds: line ends at its end are dropped (a report's message has
// them), every other control character is shown as \xNN.
void write_now(std::int64_t ms, TextView text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  Text line(u"[");
  line += decimal(ms);
  line += u" ms] ";
  for (const char16_t c : masked<Text, TextView>(text, state->masks, u"***")) {
    if (c < 0x20 || c == 0x7F) {
      line += u"\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0xF];
    } else {
      line += c;
    }
  }
  trace_detail::sink->write_line(line);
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
      out += u"\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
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
    std::string line(bytes);
    const std::size_t value = line.find("?PW=");
    const std::size_t end = line.rfind("&State=");
    if (value != std::string::npos && end != std::string::npos && end >= value + 4)
      line.replace(value + 4, end - value - 4, "***");
    trace_wire(u"> ", line);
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
        sent += u'%';
        sent += kHex[c >> 4];
        sent += kHex[c & 0xF];
      } else {
        sent += c < 0x80 ? c : u'?';
      }
    }
    keep_form(state->masks, Text(typed));
    keep_form(state->masks, sent);
    std::string sent_bytes(sent.begin(), sent.end());  // ASCII only
    keep_form(state->byte_masks, sent_bytes);
    keep_form(state->byte_masks, to_utf8(typed));
    if (std::all_of(typed.begin(), typed.end(), [](char16_t c) { return c <= 0xFF; }))
      keep_form(state->byte_masks, std::string(typed.begin(), typed.end()));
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
