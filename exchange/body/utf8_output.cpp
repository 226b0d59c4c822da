#include "exchange/body/utf8_output.h"

#include "common/unicode.h"
#include "exchange/body/utf8_validation.h"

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

void append_latin1_as_utf8(std::string_view bytes, const Utf8Conversions& blocks, std::string& out) {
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
    // Blocks by the block conversion where there is one (it leaves fewer than sixteen bytes);
    // then ASCII runs are copied as they are, and the rest goes two bytes at a time from the
    // table, the output advancing by one or two.
    p += blocks.latin1(p, static_cast<std::size_t>(end - p), o);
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
    // Valid sequences are copied in runs, up to the next broken sequence, which yields one
    // U+FFFD.
    const std::size_t valid = valid_utf8_prefix(bytes);
    out.append(bytes.data(), valid);
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    out.append(kReplacement, 3);
    bytes.remove_prefix(utf8_sequence(bytes_of(bytes), bytes.size()).length);
  }
}

void append_utf16_as_utf8(std::string_view bytes, bool big_endian, const Utf8Conversions& blocks, std::string& out) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t units = bytes.size() / 2;
  char* o = extend(out, 3 * units);
  std::size_t k = 0;
  while (k < units) {
    // Blocks by the block conversion where there is one, up to a block with a surrogate or the
    // last few units; then a stretch one unit at a time before the blocks are tried again.
    k += blocks.utf16(p + 2 * k, units - k, big_endian, o);
    for (const std::size_t stop = std::min(units, k + 16); k < stop;) {
      const char16_t unit = utf16_unit(p + 2 * k, big_endian);
      if (unit < 0x80) {
        *o++ = static_cast<char>(unit);
        ++k;
        continue;
      }
      const Utf16Character character = utf16_character(unit, k + 1 < units ? utf16_unit(p + 2 * k + 2, big_endian) : 0);
      o = put_utf8(character.code_point, o);
      k += character.units;
    }
  }
  finish(out, o);
}

}  // namespace ioswitch
