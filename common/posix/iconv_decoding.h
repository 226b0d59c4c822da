// Bytes of any character set the system's converter knows, to text.
#pragma once

#include <iconv.h>

#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The iconv name of a text's own form: UTF-16 in the host's byte order.
inline constexpr const char* kNativeUtf16 = std::endian::native == std::endian::big ? "UTF-16BE" : "UTF-16LE";
// The same for 32-bit units that carry any value the converter gives, surrogates included.
inline constexpr const char* kNativeUcs4 = std::endian::native == std::endian::big ? "UCS-4BE" : "UCS-4LE";

// The value of iconv_t that stands for no converter.
inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Raises std::bad_alloc where memory is too short for the C library to load what it loads
// from files (a converter's module, a locale): where a block as large as loading any of them
// takes cannot be had. The C library reports such a failure as if the file were absent.
void require_loading_room();

// iconv_open that never takes a converter for absent because memory is short: kNoConverter
// only where the system has no such converter; raises std::bad_alloc where opening failed and
// memory is too short to tell.
iconv_t open_converter(const char* to, const char* from);

// How decoding goes on after a sequence the converter rejects: as the converter's own
// replacement (iconv -c) does, so that the text after it decodes as the converter reads it.
struct IconvRecovery {
  std::size_t skip = 1;  // bytes skipped
  // The converter returns to its initial state first. UTF-7 does: a broken shifted run ends
  // there. ISO-2022 forms must not: their double-byte runs go on after an invalid pair.
  bool to_initial_state = false;
  // The converter passes unpaired surrogates on as characters (UTF-7); each becomes U+FFFD
  // and the text after it goes on decoding.
  bool passes_surrogates = false;
};

// One conversion with iconv from a character set to text, taken in as many steps as the
// caller likes: the converter's state (a shift state, a sequence not yet complete) carries
// from one step to the next, so that the text is the same however the steps fall. Every
// sequence the converter rejects becomes U+FFFD, a sequence cut short at the end one U+FFFD.
class IconvDecoder {
 public:
  explicit IconvDecoder(const char* charset, IconvRecovery recovery = {});
  ~IconvDecoder();
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  // False when the system has no converter from the charset. Raises std::bad_alloc where
  // memory is too short to open it.
  bool usable() const;
  // Converts from the front of `rest`, removes what it took and appends the text to `out`,
  // stopping once `out` has grown by at least `units` units (or a little more) or `rest` is
  // empty. `rest` is the whole of the remaining input: the step that empties it closes the
  // converter's state and appends what that gives. `out` never grows past its size before
  // the step plus `units` plus kStepSlack units, so that a step takes no memory where `out`
  // has that capacity.
  static constexpr std::size_t kStepSlack = 32;
  void decode_some(std::string_view& rest, Text& out, std::size_t units);

 private:
  struct Handle;
  bool convert(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t room_end);
  bool convert_wide(char** in, std::size_t* in_left, Text& out, std::size_t& used, std::size_t room_end);

  std::unique_ptr<Handle> handle_;
  IconvRecovery recovery_;
};

// The whole of `bytes` decoded in one step; nullopt when the system has no converter from
// `charset`.
std::optional<Text> decode_with_iconv(std::string_view bytes, const char* charset, IconvRecovery recovery = {});

}  // namespace ioswitch
