#include "common/posix/iconv_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace ioswitch {

namespace {

// Converts into native UTF-16 in one growing buffer, so the cost stays linear in the input.
class IconvDecoder {
 public:
  IconvDecoder(const char* charset, IconvRecovery recovery)
      : cd_(iconv_open(recovery.passes_surrogates ? kNativeUcs4 : kNativeUtf16, charset)), recovery_(recovery) {}
  ~IconvDecoder() {
    if (usable()) iconv_close(cd_);
  }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  Text decode(std::string_view bytes) {
    out_.assign(bytes.size() + 16, u'\0');
    used_ = 0;
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
      if (convert(&in, &in_left)) break;
      if (errno == E2BIG) {
        grow();
      } else if (errno == EILSEQ) {
        put(u'\uFFFD');
        if (recovery_.to_initial_state) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t skip = std::min(recovery_.skip, in_left);
        in += skip;
        in_left -= skip;
      } else {  // an incomplete sequence at the end
        put(u'\uFFFD');
        in_left = 0;
      }
    }
    // Emit what a stateful converter still holds.
    while (!convert(nullptr, nullptr) && errno == E2BIG) grow();
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // One iconv call into the free part of the output; true when it succeeded.
  bool convert(char** in, std::size_t* in_left) {
    if (recovery_.passes_surrogates) return convert_wide(in, in_left);
    char* out = reinterpret_cast<char*>(out_.data() + used_);
    std::size_t out_left = (out_.size() - used_) * sizeof(char16_t);
    const std::size_t before = out_left;
    const std::size_t result = iconv(cd_, in, in_left, &out, &out_left);
    used_ += (before - out_left) / sizeof(char16_t);
    return result != static_cast<std::size_t>(-1);
  }
  // Converts through 32-bit units, so that a surrogate the converter lets through becomes
  // U+FFFD rather than a failure of the conversion to UTF-16, which would be reported at
  // another place than the sequence's. Never fails for want of room.
  bool convert_wide(char** in, std::size_t* in_left) {
    char32_t units[1024];
    for (;;) {
      char* out = reinterpret_cast<char*>(units);
      std::size_t out_left = sizeof units;
      const std::size_t result = iconv(cd_, in, in_left, &out, &out_left);
      const int error = errno;
      for (const char32_t* unit = units; unit != reinterpret_cast<const char32_t*>(out); ++unit) put_code_point(*unit);
      if (result != static_cast<std::size_t>(-1)) return true;
      if (error != E2BIG) {
        errno = error;
        return false;
      }
    }
  }
  void put_code_point(char32_t c) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      put(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      put(c < 0xD800 || (c >= 0xE000 && c < 0x10000) ? static_cast<char16_t>(c) : u'\uFFFD');
    }
  }
  void grow() { out_.resize(out_.size() * 2 + 16); }
  void put(char16_t c) {
    if (used_ == out_.size()) grow();
    out_[used_++] = c;
  }

  iconv_t cd_;
  IconvRecovery recovery_;
  Text out_;
  std::size_t used_ = 0;
};

}  // namespace

std::optional<Text> decode_with_iconv(std::string_view bytes, const char* charset, IconvRecovery recovery) {
  IconvDecoder decoder(charset, recovery);
  if (!decoder.usable()) return std::nullopt;
  return decoder.decode(bytes);
}

}  // namespace ioswitch
