#include "exchange/body/charsets.h"

namespace ioswitch {

namespace {

struct CharsetName {
  const char16_t* name;
  int code_page;
};

// clang-format off
constexpr CharsetName kNames[] = {
#include "charset_names.inc"
    // Not registry names, but they carry a code page all the same.
    {u"ASCII", 20127},
    {u"unicodeFFFE", 1201},
    {u"UTF7", 65000},
    {u"UTF8", 65001},
    {u"UTF16", 1200},
    {u"UTF16LE", 1200},
    {u"UTF16BE", 1201},
    {u"UTF32", 12000},
    {u"UTF32LE", 12000},
    {u"UTF32BE", 12001},
};
// clang-format on

}  // namespace

std::optional<int> code_page_of(TextView charset) {
  for (const CharsetName& entry : kNames)
    if (equals_ignoring_ascii_case(entry.name, charset)) return entry.code_page;
  return std::nullopt;
}

}  // namespace ioswitch
