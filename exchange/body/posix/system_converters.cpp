#include "exchange/body/system_converters.h"

#include "common/posix/iconv_decoding.h"

namespace ioswitch {

namespace {

struct Entry {
  int code_page;
  char iconv_name[12];          // held in the table, which then needs no relocation at start
  // Left at its defaults except for UTF-7 and the two UTF-32 entries, whose skip of 4 is the size
  // of one UTF-32 unit.
  IconvRecovery recovery = {};  // how decoding goes on after an invalid sequence
};

// The system converters for code pages that have no decoder of our own.
// clang-format off
constexpr Entry kConverters[] = {
    {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {38598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {932, "CP932"}, {51932, "EUC-JP"}, {50220, "ISO-2022-JP"}, {949, "CP949"}, {50225, "ISO-2022-KR"},
    {51949, "EUC-KR"}, {936, "CP936"}, {54936, "GB18030"}, {52936, "HZ-GB-2312"}, {950, "CP950"},
    {65000, "UTF-7", {.to_initial_state = true, .passes_surrogates = true}},
    {12000, "UTF-32LE", {.skip = 4}}, {12001, "UTF-32BE", {.skip = 4}},
    {20866, "KOI8-R"}, {21866, "KOI8-U"}, {874, "CP874"},
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {10000, "MACINTOSH"},
    {437, "IBM437"}, {775, "IBM775"}, {850, "IBM850"}, {852, "IBM852"}, {855, "IBM855"}, {857, "IBM857"},
    {858, "IBM858"}, {860, "IBM860"}, {861, "IBM861"}, {862, "IBM862"}, {863, "IBM863"}, {864, "IBM864"},
    {865, "IBM865"}, {866, "IBM866"}, {869, "IBM869"},
    {37, "IBM037"}, {500, "IBM500"}, {870, "IBM870"}, {1026, "IBM1026"}, {1047, "IBM1047"},
    {20273, "IBM273"}, {20277, "IBM277"}, {20278, "IBM278"}, {20280, "IBM280"}, {20284, "IBM284"},
    {20285, "IBM285"}, {20290, "IBM290"}, {20297, "IBM297"}, {20420, "IBM420"}, {20423, "IBM423"},
    {20424, "IBM424"}, {20871, "IBM871"}, {20880, "IBM880"}, {20905, "IBM905"}, {20924, "IBM924"},
    {1140, "IBM1140"}, {1141, "IBM1141"}, {1142, "IBM1142"}, {1143, "IBM1143"}, {1144, "IBM1144"},
    {1145, "IBM1145"}, {1146, "IBM1146"}, {1147, "IBM1147"}, {1148, "IBM1148"}, {1149, "IBM1149"},
};
// clang-format on

}  // namespace

struct SystemDecoder::Converter {
  Converter(const char* iconv_name, IconvRecovery recovery) : decoder(iconv_name, recovery) {}
  IconvDecoder decoder;
};

SystemDecoder::SystemDecoder(int code_page) {
  for (const Entry& entry : kConverters) {
    if (entry.code_page != code_page) continue;
    converter_ = std::make_unique<Converter>(entry.iconv_name, entry.recovery);
    // A listed page whose decoder cannot be used ends with a null converter_, just like a page the
    // table lacks, so usable() needs only one test.
    if (!converter_->decoder.usable()) converter_.reset();
    return;
  }
}

// Defined here because unique_ptr can delete a Converter only where that type is complete, and the
// header merely declares it.
SystemDecoder::~SystemDecoder() = default;

Text SystemDecoder::converter_name(int code_page) {
  for (const Entry& entry : kConverters)
    if (entry.code_page == code_page) return u"iconv " + from_ascii(entry.iconv_name);
  return u"iconv";
}

bool SystemDecoder::usable() const { return converter_ != nullptr; }

void SystemDecoder::decode_some(std::string_view& rest, Text& out, std::size_t units) {
  converter_->decoder.decode_some(rest, out, units);
}

}  // namespace ioswitch
