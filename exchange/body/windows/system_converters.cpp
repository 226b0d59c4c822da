#include "exchange/body/system_converters.h"

#include <windows.h>

namespace ioswitch {

namespace {

// Code pages that MultiByteToWideChar cannot take although the system lists some of them:
// UTF-16 and UTF-32 belong to managed code only.
bool convertible(int code_page) {
  switch (code_page) {
    case 1200:
    case 1201:
    case 12000:
    case 12001: return false;
    default: return code_page > 0 && ::IsValidCodePage(static_cast<UINT>(code_page));
  }
}

}  // namespace

// MultiByteToWideChar cannot carry a shift state or a cut sequence from one call to the next,
// so each body is decoded whole, in one step.
struct SystemDecoder::Converter {
  UINT code_page;
};

SystemDecoder::SystemDecoder(int code_page) {
  if (convertible(code_page)) converter_ = std::make_unique<Converter>(Converter{static_cast<UINT>(code_page)});
}

SystemDecoder::~SystemDecoder() = default;

Text SystemDecoder::converter_name(int code_page) { return u"MultiByteToWideChar, Codepage " + decimal(code_page); }

bool SystemDecoder::usable() const { return converter_ != nullptr; }

void SystemDecoder::decode_some(std::string_view& rest, Text& out, std::size_t) {
  // Larger than one call can take: the bytes go in pieces, which splits at most the
  // sequences that straddle a 1 GiB boundary.
  constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kMostPerCall);
    rest.remove_prefix(piece.size());
    const int size = static_cast<int>(piece.size());
    // Flags 0: the converter's usual replacement of invalid bytes (and the only flags that
    // every code page accepts).
    const int length = ::MultiByteToWideChar(converter_->code_page, 0, piece.data(), size, nullptr, 0);
    if (length <= 0) continue;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    ::MultiByteToWideChar(converter_->code_page, 0, piece.data(), size, reinterpret_cast<wchar_t*>(out.data() + at),
                          length);
  }
}

}  // namespace ioswitch
