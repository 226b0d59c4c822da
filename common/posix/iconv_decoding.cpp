#include "common/posix/iconv_decoding.h"

#include <iconv.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>

#include "common/unicode.h"

namespace ioswitch {

struct IconvDecoder::Handle {
  iconv_t cd;
};

namespace {

// The free units that a replacement character and the close of a converter's state find past
// what iconv fills in one step.
constexpr std::size_t kTail = IconvDecoder::kStepSlack / 2;

void grow(Text& out) { out.resize(out.size() * 2 + 16); }

void put(Text& out, std::size_t& used, char16_t c) {
  if (used == out.size()) grow(out);
  out[used++] = c;
}

// A code point as UTF-16; a surrogate, or a value beyond U+10FFFF, as U+FFFD.
void put_code_point(Text& out, std::size_t& used, char32_t c) {
  if (c >= 0x10000 && c <= 0x10FFFF) {
    put(out, used, high_surrogate_of(c));
    put(out, used, low_surrogate_of(c));
  } else {
    put(out, used, is_surrogate(c) || c > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(c));
  }
}

}  // namespace

void require_loading_room() {
  constexpr std::size_t kLoadingRoom = std::size_t{4} << 20;
  void* room = ::mmap(nullptr, kLoadingRoom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, kLoadingRoom);
}

iconv_t open_converter(const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  if (cd != kNoConverter) return cd;
  // The C library says the same (EINVAL, mostly) for a converter it lacks and for one whose
  // module it could not load for want of memory. Absent is concluded only where memory is not
  // short. With the room free again, one more try tells.
  require_loading_room();
  return iconv_open(to, from);
}

IconvDecoder::IconvDecoder(const char* charset, IconvRecovery recovery) : recovery_(recovery) {
  const iconv_t cd = open_converter(recovery.passes_surrogates ? kNativeUcs4 : kNativeUtf16, charset);
  if (cd != kNoConverter) handle_ = std::make_unique<Handle>(Handle{cd});
}

IconvDecoder::~IconvDecoder() {
  if (handle_) iconv_close(handle_->cd);
}

bool IconvDecoder::usable() const { return handle_ != nullptr; }

// One iconv call into the free part of `out` from `used` up to `room_end`; true when it
// succeeded.
bool IconvDecoder::convert(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t room_end) {
  if (recovery_.passes_surrogates) return convert_wide(in, in_left, out, used, room_end);
  char* next = reinterpret_cast<char*>(out.data() + used);
  std::size_t out_left = (room_end > used ? room_end - used : 0) * sizeof(char16_t);
  const std::size_t before = out_left;
  const std::size_t result = iconv(handle_->cd, in, in_left, &next, &out_left);
  used += (before - out_left) / sizeof(char16_t);
  return result != static_cast<std::size_t>(-1);
}

// Converts through 32-bit units, so that a surrogate the converter lets through becomes
// U+FFFD rather than a failure of the conversion to UTF-16, which would be reported at
// another place than the sequence's. Fails for want of room once `room_end` is reached.
bool IconvDecoder::convert_wide(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t room_end) {
  char32_t units[1024];
  for (;;) {
    // Each 32-bit unit gives at most two units of text.
    const std::size_t room = room_end > used ? std::min(std::size(units), (room_end - used) / 2) : 0;
    if (room == 0) {
      errno = E2BIG;
      return false;
    }
    char* next = reinterpret_cast<char*>(units);
    std::size_t out_left = room * sizeof(char32_t);
    const std::size_t result = iconv(handle_->cd, in, in_left, &next, &out_left);
    const int error = errno;
    for (const char32_t* unit = units; unit != reinterpret_cast<const char32_t*>(next); ++unit)
      put_code_point(out, used, *unit);
    if (result != static_cast<std::size_t>(-1)) return true;
    if (error != E2BIG) {
      errno = error;
      return false;
    }
  }
}

void IconvDecoder::decode_some(std::string_view& rest, Text& out, std::size_t units) {
  // Converted into the free room past `used`, the room grown as needed: the cost stays
  // linear in the input however many steps it is taken in. No byte gives more than one unit
  // (but a 32-bit unit past U+FFFF, which takes four or more), so a step's room of `units`
  // does not grow, and kTail units stay free at the end for a replacement character and
  // what the close of the state gives.
  std::size_t used = out.size();
  const std::size_t enough = units > SIZE_MAX / 4 - used ? SIZE_MAX / 4 : used + units;
  out.resize(used + std::min(units, rest.size()) + 2 * kTail);
  char* in = const_cast<char*>(rest.data());
  std::size_t in_left = rest.size();
  while (in_left > 0 && used < enough) {
    if (convert(&in, &in_left, out, used, out.size() - kTail)) break;
    if (errno == E2BIG) {
      if (used >= enough) break;
      grow(out);
    } else if (errno == EILSEQ) {
      put(out, used, u'\uFFFD');
      if (recovery_.to_initial_state) iconv(handle_->cd, nullptr, nullptr, nullptr, nullptr);
      const std::size_t skip = std::min(recovery_.skip, in_left);
      in += skip;
      in_left -= skip;
    } else {  // an incomplete sequence at the end
      put(out, used, u'\uFFFD');
      in_left = 0;
    }
  }
  rest = rest.substr(rest.size() - in_left);
  // The end of the input: emit what a stateful converter still holds.
  if (in_left == 0)
    while (!convert(nullptr, nullptr, out, used, out.size()) && errno == E2BIG) grow(out);
  out.resize(used);
}

std::optional<Text> decode_with_iconv(std::string_view bytes, const char* charset, IconvRecovery recovery) {
  IconvDecoder decoder(charset, recovery);
  if (!decoder.usable()) return std::nullopt;
  Text text;
  text.reserve(bytes.size() + 16);
  decoder.decode_some(bytes, text, SIZE_MAX);
  return text;
}

}  // namespace ioswitch
