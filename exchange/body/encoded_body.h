// How a reply's body becomes text: its bytes and the decoding its declarations choose.
// Never raises but for memory.
#pragma once

#include <string_view>
#include <vector>

#include "exchange/body/charset_decoding.h"
#include "exchange/body/meta_scan.h"
#include "exchange/message/body_bytes.h"
#include "exchange/message/header_fields.h"

namespace ioswitch {

// The body as the exchange hands it over: its bytes, still encoded, and the decoding that
// makes them text. The text is made piece by piece as it is written (BodyDecoder), so that
// the text of a long body never exists whole.
struct EncodedBody {
  BodyBytes bytes;
  TextDecoding decoding;
};

// What a reply declares about its body: the media type and charset of its Content-Type (the
// charset's "text" default included), and its header lines, on which META http-equiv
// declarations of an HTML body act.
struct BodyDeclarations {
  TextView media_type;
  TextView charset;
  const HeaderLines& header_lines;
};

// The decoding of a body: by the charset of its content type, for HTML as its META
// declarations leave it, for XML by its byte-order mark or XML declaration. Content codings
// stay as they are: a compressed body is decoded like any other. The header lines stay as
// they were read.
TextDecoding body_decoding(std::string_view body, const BodyDeclarations& declared);

// The header lines as the META http-equiv declarations leave them: each replaces the first
// line of its name (an empty content removes it) or adds one, within the header line budget.
HeaderLines with_declarations(HeaderLines lines, const std::vector<MetaDeclarations::HttpEquiv>& declarations);

}  // namespace ioswitch
