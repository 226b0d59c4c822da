/*
 * Turns a charset name into a code page and that into a decoding form, falling back to byte per
 * character when either step fails; a big-endian mark in the body can settle the code page before
 * the name is looked up.
 */
#include "exchange/body/charset_decoding.h"

#include "exchange/body/charsets.h"
#include "exchange/body/system_converters.h"

namespace ioswitch {

TextDecoding decoding_of_code_page(int code_page) {
  using Form = TextDecoding::Form;
  switch (code_page) {
    case kUsAscii: return {Form::Ascii};
    case kLatin1: return {Form::BytePerCharacter};
    case kUtf8: return {Form::Utf8};
    case kUtf16Le: return {Form::Utf16Le};
    case kUtf16Be: return {Form::Utf16Be};
  }
  // This converter only answers whether the code page is usable; BodyDecoder opens its own.
  if (SystemDecoder(code_page).usable()) return {Form::System, code_page};
  return {Form::BytePerCharacter};
}

TextDecoding decoding_of_charset(TextView charset) {
  const auto code_page = charset.empty() ? std::nullopt : code_page_of(charset);
  return code_page ? decoding_of_code_page(*code_page) : TextDecoding{};
}

TextDecoding decoding_of_body(TextView charset, std::string_view body) {
  const auto named = [&](TextView a, TextView b) {
    return equals_ignoring_ascii_case(charset, a) || equals_ignoring_ascii_case(charset, b);
  };
  if (named(u"UTF-16", u"UTF16") && body.starts_with("\xFE\xFF")) return decoding_of_code_page(kUtf16Be);
  // The length is given because the mark starts with zero bytes, which would end a plain literal
  // at once.
  if (named(u"UTF-32", u"UTF32") && body.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return decoding_of_code_page(kUtf32Be);
  return decoding_of_charset(charset);
}

}  // namespace ioswitch
