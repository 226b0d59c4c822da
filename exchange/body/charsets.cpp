#include "exchange/body/charsets.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ioswitch {

namespace {

struct CharsetName {
  std::u16string_view name;
  int code_page;
};

// The names as written, for the compiler alone: what the program holds is packed from them
// below into one block of text with offsets into it, a table without pointers, which the
// loader need not write into at every start of the program.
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

constexpr std::size_t kNameUnits = [] {
  std::size_t units = 0;
  for (const CharsetName& entry : kNames) units += entry.name.size();
  return units;
}();
static_assert(kNameUnits <= UINT16_MAX, "every offset fits its field");

struct PackedName {
  std::uint16_t offset;
  std::uint8_t length;
  std::uint16_t code_page;
};

struct PackedNames {
  char16_t units[kNameUnits];
  PackedName names[std::size(kNames)];
};

constexpr PackedNames kPacked = [] {
  PackedNames packed{};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const CharsetName& entry = kNames[i];
    if (entry.name.size() > UINT8_MAX || entry.code_page < 0 || entry.code_page > UINT16_MAX) throw "no field fits";
    std::copy(entry.name.begin(), entry.name.end(), packed.units + offset);
    packed.names[i] = {static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(entry.name.size()),
                       static_cast<std::uint16_t>(entry.code_page)};
    offset += entry.name.size();
  }
  return packed;
}();

}  // namespace

std::optional<int> code_page_of(TextView charset) {
  for (const PackedName& entry : kPacked.names)
    if (equals_ignoring_ascii_case(TextView(kPacked.units + entry.offset, entry.length), charset))
      return entry.code_page;
  return std::nullopt;
}

}  // namespace ioswitch
