#include "exchange/body/utf8_validation.h"

#include <algorithm>

#include "common/unicode.h"
#include "exchange/body/byte_lanes.h"
#include "exchange/body/utf8_validation_blocks.h"

namespace ioswitch {

namespace {

// The length of the valid sequence at `at`, or 0 where none begins or the bytes cut it short.
std::size_t sequence_at(const unsigned char* p, std::size_t at, std::size_t n) {
  const Utf8Sequence sequence = utf8_sequence(p + at, n - at);
  return sequence.valid ? sequence.length : 0;
}

// From `at`, a sequence boundary, past the valid sequences that follow one by one.
std::size_t valid_sequences(const unsigned char* p, std::size_t at, std::size_t n) {
  while (at < n) {
    if (p[at] < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = sequence_at(p, at, n);
    if (length == 0) break;
    at += length;
  }
  return at;
}

// Where the sequence that holds the byte before `at` begins, or `at` where a sequence begins
// there; the bytes before `at` are valid.
std::size_t back_to_boundary(const unsigned char* p, std::size_t at) {
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const unsigned char byte = p[at - back];
    if (byte >= 0xC0) return at - back;
    if (byte < 0x80) break;
  }
  return at;
}

// The lanes of the block at `at` that break the rules of UTF-8, given the three bytes before
// it: a continuation byte where none belongs or none where one must be, a byte that never
// begins a sequence (C0, C1, F5..FF), and a second byte out of its lead's range (overlong
// forms, surrogates, beyond U+10FFFF).
Lanes broken_lanes(const unsigned char* at) {
  const Lanes byte = load_lanes(at);
  const Lanes before1 = load_lanes(at - 1);
  const Lanes before2 = load_lanes(at - 2);
  const Lanes before3 = load_lanes(at - 3);
  const Lanes continuation = at_least(byte, 0x80) & below(byte, 0xC0);
  const Lanes awaited = at_least(before1, 0xC0) | at_least(before2, 0xE0) | at_least(before3, 0xF0);
  const Lanes never_lead = equal(byte, 0xC0) | equal(byte, 0xC1) | at_least(byte, 0xF5);
  const Lanes second_out_of_range =
      (equal(before1, 0xE0) & below(byte, 0xA0)) | (equal(before1, 0xED) & at_least(byte, 0xA0)) |
      (equal(before1, 0xF0) & below(byte, 0x90)) | (equal(before1, 0xF4) & at_least(byte, 0x90));
  return (continuation ^ awaited) | never_lead | second_out_of_range;
}

}  // namespace

const Utf8Validation kGenericValidation = {"generic", validation::valid_blocks<broken_lanes>};

std::size_t valid_utf8_prefix(std::string_view bytes) {
  return valid_utf8_prefix(bytes, validations_for_this_processor().front());
}

std::size_t valid_utf8_prefix(std::string_view bytes, const Utf8Validation& implementation) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The first sequences one by one, so that every block after them has three bytes before it.
  std::size_t at = 0;
  while (at < std::min(n, kLaneCount)) {
    const std::size_t length = p[at] < 0x80 ? 1 : sequence_at(p, at, n);
    if (length == 0) return at;
    at += length;
  }
  // Where a block breaks a rule, the sequences from its first boundary on, one by one, end at
  // the break; so do those of the rest shorter than a block.
  return valid_sequences(p, back_to_boundary(p, implementation.valid_blocks(p, at, n)), n);
}

std::size_t ascii_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t at = 0;
  for (; n - at >= kLaneCount; at += kLaneCount) {
    const Lanes high = at_least(load_lanes(p + at), 0x80);
    if (any_lane(high)) return at + first_lane(high);
  }
  while (at < n && p[at] < 0x80) ++at;
  return at;
}

}  // namespace ioswitch
