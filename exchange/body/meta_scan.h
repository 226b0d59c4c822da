// The charset and header declarations in the META tags of an HTML body.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace ioswitch {

struct MetaDeclarations {
  struct HttpEquiv {
    Text name;
    Text content;
  };
  std::vector<HttpEquiv> http_equiv;  // in the order of the body
  std::optional<Text> charset;        // the last non-empty "charset" attribute
};

// Takes the body byte per character. Nothing counts before the HTML tag; after it HEAD
// opens the head, while BODY or TITLE coming first end the scan. In the head TITLE and
// SCRIPT are skipped to their closing tags and META tags are examined by their first
// attribute. Comments are skipped everywhere.
MetaDeclarations scan_meta(std::string_view body);

}  // namespace ioswitch
