#include "cli/text_encoder.h"

#include <iconv.h>

#include <cerrno>

#include "cli/posix/locale_text.h"
#include "common/posix/iconv_decoding.h"

namespace ioswitch {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Whether the text holds a surrogate pair at `at`.
bool is_surrogate_pair(TextView text, std::size_t at) {
  return at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 && (text[at + 1] & 0xFC00) == 0xDC00;
}

}  // namespace

struct TextEncoder::Converter {
  iconv_t handle;
};

TextEncoder::TextEncoder(const std::string& charset) : utf8_(is_utf8_charset(charset)) {
  if (utf8_) return;
  const iconv_t handle = iconv_open((charset + "//TRANSLIT").c_str(), kNativeUtf16);
  if (handle != kNoConverter) converter_ = std::make_unique<Converter>(Converter{handle});
}

TextEncoder::~TextEncoder() {
  if (converter_) iconv_close(converter_->handle);
}

void TextEncoder::convert(TextView text, std::string& out) {
  // iconv reads the text where it stands; it never writes to its input.
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  std::size_t in_left = text.size() * sizeof(char16_t);
  char chunk[1024];
  while (in_left > 0) {
    char* next = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t done = iconv(converter_->handle, &in, &in_left, &next, &out_left);
    out.append(chunk, sizeof chunk - out_left);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character without any substitute (or an unpaired surrogate) becomes one "?". That is
      // ASCII, so a set with shift states is shifted back to its initial state first.
      finish(out);
      out.push_back('?');
      const std::size_t at = text.size() - in_left / sizeof(char16_t);
      const std::size_t skip = (is_surrogate_pair(text, at) ? 2 : 1) * sizeof(char16_t);
      in += skip;
      in_left -= skip;
    }
  }
}

void TextEncoder::finish(std::string& out) {
  if (utf8_ || !converter_) return;
  // Flush any shift state back to the initial one.
  char chunk[1024];
  char* next = chunk;
  std::size_t out_left = sizeof chunk;
  iconv(converter_->handle, nullptr, nullptr, &next, &out_left);
  out.append(chunk, sizeof chunk - out_left);
}

}  // namespace ioswitch
