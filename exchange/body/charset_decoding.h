// The way a body's bytes become text, chosen by its charset. Never raises.
#pragma once

#include <string_view>

#include "common/text.h"

namespace ioswitch {

// A small value: which decoder reads the bytes.
struct TextDecoding {
  enum class Form {
    BytePerCharacter,  // each byte the character with its code (ISO-8859-1)
    Ascii,             // 0x00..0x7F as themselves, every other byte U+FFFD
    Utf8,              // strict UTF-8, each maximal invalid subsequence U+FFFD
    Utf16Le,           // 16-bit units; an odd last byte is dropped
    Utf16Be,
    System,  // the system's converter for `code_page`
  };
  Form form = Form::BytePerCharacter;
  int code_page = 0;  // System only
  bool operator==(const TextDecoding&) const = default;
};

// The empty charset, names without a code page and code pages this system cannot convert
// mean byte per character. A byte-order mark is never dropped: it stays the first character.
TextDecoding decoding_of_charset(TextView charset);
// The decoding of `body` under `charset`: the charset's, but under a name that gives no byte
// order ("UTF-16", "UTF16", "UTF-32", "UTF32", any case) a body that begins with the
// big-endian byte-order mark is big-endian, which is the only way it can be read: taken
// little-endian, it would begin with U+FFFE, which is no character.
TextDecoding decoding_of_body(TextView charset, std::string_view body);
TextDecoding decoding_of_code_page(int code_page);

}  // namespace ioswitch
