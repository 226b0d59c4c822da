// The console with arbitrary texts: a console charset (stateful ones included), a buffer
// size, a failing write, and a run of writes, line ends, checks and the end-of-program write.
//
// Input: byte 0 picks the charset, byte 1 the device kind and buffer size, byte 2 which write
// fails and with what code; then operations, each an opcode byte and its arguments. A text is
// given as a 16-bit length and that many raw UTF-16 units (unpaired surrogates included),
// followed by one byte per piece boundary for the encoder fed in pieces of any size. A text
// written through a text source is cut the same way, a surrogate pair included; on a UTF-8
// console some of its pieces come as UTF-8 to be written as it is.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/text_encoder.h"
#include "common/failures.h"
#include "common/text_source.h"
#include "tests/fuzz/require.h"

namespace {

using namespace ioswitch;
using fuzzing::require;

// Locale charsets, the stateful ones the converters know, and one without a converter.
// ISO-2022-CN is left out: the system's encoder designates a new set while shifted and goes
// on, which its own decoder does not follow.
const char* const kCharsets[] = {
    "UTF-8",   "ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "CP1251",      "KOI8-R",      "EUC-JP",          "SJIS",
    "GB18030", "BIG5",           "EUC-KR",     "UTF-7",       "ISO-2022-JP", "ISO-2022-KR", "NO-SUCH-CHARSET",
};
const std::size_t kCapacities[] = {1, 5, 100, Console::kDefaultCapacity};
const int kCodes[] = {101, 32, 27, 29, 105, 11};
constexpr int kOperations = 64;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  Text text() {
    std::size_t length = byte();
    length |= static_cast<std::size_t>(byte()) << 8;
    Text units;
    while (units.size() < length && at_ + 1 < size_) {
      units.push_back(static_cast<char16_t>(data_[at_] | (data_[at_ + 1] << 8)));
      at_ += 2;
    }
    return units;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A device that records what it receives and fails one write.
class Device : public ConsoleDevice {
 public:
  Device(Kind kind, std::string charset, std::size_t failing_write, int code)
      : kind_(kind), charset_(std::move(charset)), failing_write_(failing_write), code_(code) {}
  Kind kind() override { return kind_; }
  std::string charset() override { return charset_; }
  int write(std::string_view bytes) override {
    require(kind_ != Kind::Missing, "a missing output was written to");
    require(unreported_ == 0, "a write went on past a failed one that was not reported");
    ++writes_;
    if (writes_ == failing_write_) {
      unreported_ = code_;
      ++failures;
      since_failure.clear();
      return code_;
    }
    received += bytes;
    since_failure += bytes;
    return 0;
  }
  int take_unreported() { return std::exchange(unreported_, 0); }

  std::string received;  // the bytes of every write that succeeded
  int failures = 0;
  std::string since_failure;  // the bytes received after the last failed write

 private:
  Kind kind_;
  std::string charset_;
  std::size_t failing_write_;  // 0: none fails
  int code_;
  std::size_t writes_ = 0;
  int unreported_ = 0;
};

// The length of the next piece, as the input says: anywhere, between the halves of a pair too.
std::size_t piece_size(TextView text, Reader& input) {
  return std::min<std::size_t>(text.size(), 1 + input.byte() * 37 % 4096);
}

// The text fed to the encoder in pieces that end where the input says, then finished.
std::string in_pieces(TextEncoder& encoder, TextView text, Reader& input) {
  std::string out;
  StringSink sink(out);
  while (!text.empty()) {
    const std::size_t size = piece_size(text, input);
    encoder.append_piece(text.substr(0, size), sink);
    text.remove_prefix(size);
  }
  encoder.finish(sink);
  return out;
}

// A text handed to the console by a source in pieces that end where the input says.
class CutText final : public TextSource {
 public:
  CutText(TextView text, Reader& input) {
    while (!text.empty()) {
      const std::size_t size = piece_size(text, input);
      pieces_.emplace_back(text.substr(0, size));
      text.remove_prefix(size);
      // Every other piece without a surrogate in it is offered as UTF-8 as it is.
      const bool as_is = pieces_.size() % 2 == 1 && std::none_of(pieces_.back().begin(), pieces_.back().end(),
                                                                 [](char16_t unit) { return is_surrogate(unit); });
      as_is_.push_back(as_is ? to_utf8(pieces_.back()) : std::string());
    }
  }
  std::string_view next_utf8_as_is() override {
    if (at_ == pieces_.size() || as_is_[at_].empty()) return {};
    return as_is_[at_++];
  }
  bool next(Text& piece) override {
    if (at_ == pieces_.size()) return false;
    piece = pieces_[at_++];
    return true;
  }
  bool next_utf8(std::string& out) override {
    // UTF-8 comes whole: a piece of it must not end inside a pair.
    if (at_ == pieces_.size()) return false;
    Text text;
    for (; at_ < pieces_.size(); ++at_) text += pieces_[at_];
    append_utf8(text, out);
    return true;
  }
  std::size_t most_piece_units() const override {
    std::size_t most = 0;
    for (const Text& piece : pieces_) most += piece.size();
    return most;
  }

 private:
  std::vector<Text> pieces_;
  std::vector<std::string> as_is_;  // a piece's UTF-8 where it is offered as it is
  std::size_t at_ = 0;
};

// The bytes read back by the charset's converter, as UTF-16 bytes; nullopt when it rejects a
// sequence or one is unfinished. Without a converter the bytes must be 7-bit ASCII.
std::optional<std::string> read_back(const std::string& bytes, const char* charset) {
  const iconv_t converter = iconv_open("UTF-16LE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    for (const char c : bytes)
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return bytes;
  }
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::string text;
  bool ok = true;
  while (in_left > 0 && ok) {
    char chunk[4096];
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    ok = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) || errno == E2BIG;
    text.append(chunk, sizeof chunk - out_left);
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader input(data, size);
  const char* charset = kCharsets[input.byte() % std::size(kCharsets)];
  const std::uint8_t shape = input.byte();
  const auto kind = static_cast<ConsoleDevice::Kind>(shape % 3);
  const std::size_t capacity = kCapacities[(shape >> 2) % std::size(kCapacities)];
  const std::uint8_t plan = input.byte();
  const std::size_t failing_write = plan % 8;
  const int code = kCodes[(plan >> 3) % std::size(kCodes)];

  Device device(kind, charset, failing_write, code);
  TextEncoder reference(charset);  // the texts whole
  TextEncoder pieces(charset);     // the texts in pieces
  std::string expected;            // what the device receives when no write fails
  // The texts after the last reported failure, encoded afresh: what the device receives after
  // that failure must read back as them.
  auto after_report = std::make_unique<TextEncoder>(charset);
  std::string expected_after_report;
  int reported = 0;
  bool opened = false;  // a missing output is found (and its failure pending) when written to
  {
    Console console(device, capacity);
    for (int op = 0; op < kOperations && !input.empty(); ++op) {
      switch (const int operation = input.byte() % 5) {
        case 0:
        case 3: {
          Text text = input.text();
          // In the ISO-2022 forms the bytes of SO, SI and ESC are the set's own structure: a
          // text that holds those characters cannot read back as itself.
          if (std::string_view(charset).starts_with("ISO-2022")) {
            const auto structural = [](char16_t c) { return c == 0x0E || c == 0x0F || c == 0x1B; };
            std::replace_if(text.begin(), text.end(), structural, u'?');
          }
          // The text whole (0) or from a source in pieces (3): the console gives the same bytes.
          if (operation == 0) {
            console.write(text);
            opened = opened || !text.empty();
          } else {
            CutText source(text, input);
            console.write(source);
            opened = true;
          }
          std::string whole;
          reference.append(text, whole);
          after_report->append(text, expected_after_report);
          // Converters may place shifts and designations differently; the text read back is
          // the same.
          const auto read_whole = read_back(whole, charset);
          require(read_whole.has_value(), "a text's bytes are ill-formed");
          require(read_back(in_pieces(pieces, text, input), charset) == read_whole,
                  "text in pieces reads back otherwise than whole");
          expected += whole;
          break;
        }
        case 1:
          console.end_line();
          opened = true;
          expected += "\r\n";
          expected_after_report += "\r\n";
          break;
        case 2: {
          const int due = kind == ConsoleDevice::Kind::Missing ? (opened ? kNoValidOutput : 0) : 0;
          opened = false;
          try {
            console.check();
            require(due == 0 && device.take_unreported() == 0, "a failure passed its check unreported");
          } catch (const EInOutError& e) {
            const int failure = due != 0 ? due : device.take_unreported();
            require(failure != 0, "a check reported a failure that did not happen");
            require(e.code == failure, "a check reported another code than the failure's");
            require(e.message() == console_error_message(failure), "a check reported another message");
            if (due == 0) {
              ++reported;
              after_report = std::make_unique<TextEncoder>(charset);
              expected_after_report.clear();
            }
          }
          break;
        }
        default:  // the end of the program
          op = kOperations;
          break;
      }
    }
    // Whatever is still held; a failure here goes unreported, and nothing follows.
    console.write_out_at_end();
    device.take_unreported();
  }
  if (kind == ConsoleDevice::Kind::Missing) return 0;
  const auto read_expected = read_back(expected, charset);
  require(read_expected.has_value(), "the console's bytes are ill-formed");
  if (device.failures == 0)
    require(read_back(device.received, charset) == read_expected, "the device received other text than written");
  if (device.failures > 0 && device.failures == reported)
    require(read_back(device.since_failure, charset) == read_back(expected_after_report, charset),
            "the text after a reported failure reads back otherwise than written");
  return 0;
}
