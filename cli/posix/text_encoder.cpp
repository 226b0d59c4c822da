#include "cli/text_encoder.h"

#include <iconv.h>

#include <cerrno>

#include "cli/posix/locale_text.h"
#include "common/posix/iconv_decoding.h"

namespace ioswitch {

struct TextEncoder::Converter {
  iconv_t handle;
};

TextEncoder::TextEncoder(const std::string& charset) : utf8_(is_utf8_charset(charset)) {
  if (utf8_) return;
  const iconv_t handle = open_converter((charset + "//TRANSLIT").c_str(), kNativeUtf16);
  if (handle != kNoConverter) converter_ = std::make_unique<Converter>(Converter{handle});
}

TextEncoder::~TextEncoder() {
  if (converter_) iconv_close(converter_->handle);
}

void TextEncoder::convert(TextView text, ByteSink& out) {
  // iconv reads the text where it stands; it never writes to its input.
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  std::size_t in_left = text.size() * sizeof(char16_t);
  char chunk[ByteSink::kMostBytesAtOnce];
  while (in_left > 0) {
    char* next = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t done = iconv(converter_->handle, &in, &in_left, &next, &out_left);
    out.put(std::string_view(chunk, sizeof chunk - out_left));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character without any substitute (or an unpaired surrogate) becomes one "?". That is
      // ASCII, so a set with shift states is shifted back to its initial state first.
      finish_shift(&out);
      out.put("?");
      const std::size_t at = text.size() - in_left / sizeof(char16_t);
      const bool pair = at + 1 < text.size() && is_high_surrogate(text[at]) && is_low_surrogate(text[at + 1]);
      const std::size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
      in += skip;
      in_left -= skip;
    }
  }
}

void TextEncoder::finish_shift(ByteSink* out) {
  if (out == nullptr) {
    iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  // Flush any shift state back to the initial one.
  char chunk[ByteSink::kMostBytesAtOnce];
  char* next = chunk;
  std::size_t out_left = sizeof chunk;
  iconv(converter_->handle, nullptr, nullptr, &next, &out_left);
  out->put(std::string_view(chunk, sizeof chunk - out_left));
}

}  // namespace ioswitch
