#include "common/posix/iconv_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace ioswitch {

struct IconvDecoder::Handle {
  iconv_t cd;
};

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

void grow(Text& out) { out.resize(out.size() * 2 + 16); }

void put(Text& out, std::size_t& used, char16_t c) {
  if (used == out.size()) grow(out);
  out[used++] = c;
}

// A code point as UTF-16; a surrogate, or a value beyond U+10FFFF, as U+FFFD.
void put_code_point(Text& out, std::size_t& used, char32_t c) {
  if (c >= 0x10000 && c <= 0x10FFFF) {
    put(out, used, static_cast<char16_t>(0xD7C0 + (c >> 10)));
    put(out, used, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    put(out, used, c < 0xD800 || (c >= 0xE000 && c < 0x10000) ? static_cast<char16_t>(c) : u'\uFFFD');
  }
}

}  // namespace

IconvDecoder::IconvDecoder(const char* charset, IconvRecovery recovery) : recovery_(recovery) {
  const iconv_t cd = iconv_open(recovery.passes_surrogates ? kNativeUcs4 : kNativeUtf16, charset);
  if (cd != kNoConverter) handle_ = std::make_unique<Handle>(Handle{cd});
}

IconvDecoder::~IconvDecoder() {
  if (handle_) iconv_close(handle_->cd);
}

bool IconvDecoder::usable() const { return handle_ != nullptr; }

// One iconv call into the free part of `out` past `used`; true when it succeeded.
bool IconvDecoder::convert(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t enough) {
  if (recovery_.passes_surrogates) return convert_wide(in, in_left, out, used, enough);
  char* next = reinterpret_cast<char*>(out.data() + used);
  std::size_t out_left = (out.size() - used) * sizeof(char16_t);
  const std::size_t before = out_left;
  const std::size_t result = iconv(handle_->cd, in, in_left, &next, &out_left);
  used += (before - out_left) / sizeof(char16_t);
  return result != static_cast<std::size_t>(-1);
}

// Converts through 32-bit units, so that a surrogate the converter lets through becomes
// U+FFFD rather than a failure of the conversion to UTF-16, which would be reported at
// another place than the sequence's. Fails for want of room only once `enough` is reached.
bool IconvDecoder::convert_wide(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t enough) {
  char32_t units[1024];
  for (;;) {
    char* next = reinterpret_cast<char*>(units);
    std::size_t out_left = sizeof units;
    const std::size_t result = iconv(handle_->cd, in, in_left, &next, &out_left);
    const int error = errno;
    for (const char32_t* unit = units; unit != reinterpret_cast<const char32_t*>(next); ++unit)
      put_code_point(out, used, *unit);
    if (result != static_cast<std::size_t>(-1)) return true;
    if (error != E2BIG || used >= enough) {
      errno = error;
      return false;
    }
  }
}

void IconvDecoder::decode_some(std::string_view& rest, Text& out, std::size_t units) {
  // Converted into the free room past `used`, the room grown as needed: the cost stays
  // linear in the input however many steps it is taken in.
  std::size_t used = out.size();
  const std::size_t enough = units > SIZE_MAX - used ? SIZE_MAX : used + units;
  out.resize(used + std::min(units, rest.size()) + 16);
  char* in = const_cast<char*>(rest.data());
  std::size_t in_left = rest.size();
  while (in_left > 0) {
    if (convert(&in, &in_left, out, used, enough)) break;
    if (errno == E2BIG) {
      if (used >= enough) break;
      grow(out);
    } else if (errno == EILSEQ) {
      put(out, used, u'\uFFFD');
      if (recovery_.to_initial_state) iconv(handle_->cd, nullptr, nullptr, nullptr, nullptr);
      const std::size_t skip = std::min(recovery_.skip, in_left);
      in += skip;
      in_left -= skip;
    } else {  // an incomplete sequence at the end
      put(out, used, u'\uFFFD');
      in_left = 0;
    }
  }
  rest = rest.substr(rest.size() - in_left);
  // The end of the input: emit what a stateful converter still holds.
  if (in_left == 0)
    while (!convert(nullptr, nullptr, out, used, SIZE_MAX) && errno == E2BIG) grow(out);
  out.resize(used);
}

std::optional<Text> decode_with_iconv(std::string_view bytes, const char* charset, IconvRecovery recovery) {
  IconvDecoder decoder(charset, recovery);
  if (!decoder.usable()) return std::nullopt;
  Text text;
  text.reserve(bytes.size() + 16);
  decoder.decode_some(bytes, text, SIZE_MAX);
  return text;
}

}  // namespace ioswitch
