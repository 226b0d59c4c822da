// The way a body's bytes become text, chosen by its charset. Never raises.
#pragma once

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
TextDecoding decoding_of_code_page(int code_page);

}  // namespace ioswitch
