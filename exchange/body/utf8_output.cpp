#include "exchange/body/utf8_output.h"

#include "common/text.h"
#include "exchange/body/utf8_validation.h"
#include "exchange/body/utf8_widening.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ioswitch {

namespace {

// Copies the ASCII run at `p` to `o`; both move past it.
void copy_ascii_run(const unsigned char*& p, const unsigned char* end, char*& o) {
  const std::size_t run = ascii_prefix({reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)});
  std::memcpy(o, p, run);
  o += run;
  p += run;
}

const unsigned char* bytes_of(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Room for `most` more bytes at the end of `out`; returns where they go.
char* extend(std::string& out, std::size_t most) {
  const std::size_t size = out.size();
  out.resize(size + most);
  return out.data() + size;
}

void finish(std::string& out, const char* end) { out.resize(static_cast<std::size_t>(end - out.data())); }

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

void append_latin1_as_utf8(std::string_view bytes, std::string& out) {
  // Each byte's two possible output bytes, so that the loop below needs no branch on the
  // byte: random bytes would mispredict every other one.
  static constexpr auto kPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (unsigned b = 0; b < 256; ++b) {
      pairs[b][0] = static_cast<char>(b < 0x80 ? b : 0xC0 | (b >> 6));
      pairs[b][1] = static_cast<char>(0x80 | (b & 0x3F));
    }
    return pairs;
  }();
  const unsigned char* p = bytes_of(bytes);
  const unsigned char* const end = p + bytes.size();
  char* o = extend(out, 2 * bytes.size());
  while (p < end) {
    // Blocks the fast way where the processor has one (it leaves fewer than sixteen bytes);
    // else ASCII blocks are copied as they are, and the rest goes two bytes at a time from
    // the table, the output advancing by one or two.
    p += widen_latin1(p, static_cast<std::size_t>(end - p), o);
    copy_ascii_run(p, end, o);
    const unsigned char* const stop = end - p > 256 ? p + 256 : end;
    for (; p < stop; ++p) {
      std::memcpy(o, kPairs[*p].data(), 2);
      o += 1 + (*p >> 7);
    }
  }
  finish(out, o);
}

void append_ascii_as_utf8(std::string_view bytes, std::string& out) {
  const unsigned char* p = bytes_of(bytes);
  const unsigned char* const end = p + bytes.size();
  char* o = extend(out, 3 * bytes.size());
  while (p < end) {
    copy_ascii_run(p, end, o);
    for (; p < end && *p >= 0x80; ++p) {
      std::memcpy(o, kReplacement, 3);
      o += 3;
    }
  }
  finish(out, o);
}

void append_utf8_checked(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    // Valid sequences are copied in runs, up to the next broken sequence.
    const std::size_t valid = valid_utf8_prefix(bytes);
    out.append(bytes.data(), valid);
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    // A broken sequence yields one U+FFFD for its longest start that could have gone on to a
    // valid sequence, or for its first byte alone where no sequence begins.
    const auto* p = bytes_of(bytes);
    const auto length = static_cast<std::size_t>(utf8_sequence_length(p[0], bytes.size() > 1 ? p[1] : 0));
    std::size_t broken = 1;
    if (length > 0) {
      broken = 2;
      while (broken < length && broken < bytes.size() && is_utf8_continuation(p[broken])) ++broken;
    }
    out.append(kReplacement, 3);
    bytes.remove_prefix(broken);
  }
}

void append_utf16_as_utf8(std::string_view bytes, bool big_endian, std::string& out) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t {
    const unsigned first = p[2 * k], second = p[2 * k + 1];
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  char* o = extend(out, 3 * units);
  std::size_t k = 0;
  while (k < units) {
    // Blocks the fast way where the processor has one, up to a block with a surrogate or the
    // last few units; then a stretch one unit at a time before the fast way is tried again.
    k += widen_utf16(p + 2 * k, units - k, big_endian, o);
    for (const std::size_t stop = std::min(units, k + 16); k < stop; ++k) {
      char32_t cp = unit(k);
      if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
        continue;
      }
      if (is_surrogate(cp)) {
        const char32_t low = k + 1 < units ? unit(k + 1) : 0;
        if (is_high_surrogate(cp) && is_low_surrogate(low)) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++k;
        } else {
          cp = 0xFFFD;
        }
      }
      o = put_utf8(cp, o);
    }
  }
  finish(out, o);
}

}  // namespace ioswitch
