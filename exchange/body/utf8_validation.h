// How far bytes are valid UTF-8 or ASCII, found a block of bytes at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ioswitch {

// One implementation of the check of UTF-8 sixteen bytes at a time.
struct Utf8Validation {
  const char* name;  // "ssse3", "neon", or "generic"
  // From `at` on, while at least sixteen of the `n` bytes remain, past the blocks of sixteen
  // that break no rule of UTF-8; the three bytes before `at` are there and valid. Returns the
  // start of the first block that breaks a rule, or of the rest shorter than a block.
  std::size_t (*valid_blocks)(const unsigned char* bytes, std::size_t at, std::size_t n);
};

// The generic implementation, for every processor: comparisons of each byte with the three
// before it.
extern const Utf8Validation kGenericValidation;

// The implementations this processor can run, the fastest first; the last is always the
// generic one.
std::span<const Utf8Validation> validations_for_this_processor();

// The length of the longest start of `bytes` made of whole, valid UTF-8 sequences (no
// surrogates, nothing above U+10FFFF, no overlong forms): it ends before the first byte that
// begins no valid sequence and before a sequence that the bytes cut short. Every
// implementation gives the same length; the fastest is the default.
std::size_t valid_utf8_prefix(std::string_view bytes);
std::size_t valid_utf8_prefix(std::string_view bytes, const Utf8Validation& implementation);

// The length of the run of ASCII bytes (0x00..0x7F) at the start of `bytes`.
std::size_t ascii_prefix(std::string_view bytes);

}  // namespace ioswitch
