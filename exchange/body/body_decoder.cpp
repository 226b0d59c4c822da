#include "exchange/body/body_decoder.h"

#include <algorithm>

#include "common/unicode.h"
#include "exchange/body/system_converters.h"
#include "exchange/body/utf8_output.h"
#include "exchange/body/utf8_validation.h"

namespace ioswitch {

namespace {

using Form = TextDecoding::Form;

char16_t unit_at(std::string_view bytes, std::size_t at, bool big_endian) {
  return utf16_unit(reinterpret_cast<const unsigned char*>(bytes.data()) + at, big_endian);
}

// Where a piece of about `wanted` bytes from the start of `bytes` may end so that decoding
// it on its own gives the same text as decoding it as part of the whole.
std::size_t piece_end(Form form, std::string_view bytes, std::size_t wanted) {
  const std::size_t size = bytes.size();
  std::size_t end = std::min(std::max<std::size_t>(wanted, 1), size);
  switch (form) {
    case Form::Utf8:
      // A sequence is a lead and at most three continuation bytes, and a byte that is no
      // continuation ends whatever came before it: past three continuation bytes no
      // sequence that began before them can reach further.
      for (std::size_t moved = 0;
           end < size && moved < 3 && is_utf8_continuation(static_cast<unsigned char>(bytes[end])); ++moved)
        ++end;
      return end;
    case Form::Utf16Le:
    case Form::Utf16Be: {
      const bool big_endian = form == Form::Utf16Be;
      end = std::max<std::size_t>(end & ~std::size_t{1}, 2);
      // The two halves of a pair stay together; an odd last byte goes with the last piece.
      if (end + 1 < size && is_high_surrogate(unit_at(bytes, end - 2, big_endian)) &&
          is_low_surrogate(unit_at(bytes, end, big_endian)))
        end += 2;
      if (size - std::min(end, size) < 2) end = size;
      return std::min(end, size);
    }
    default: return end;
  }
}

}  // namespace

BodyDecoder::BodyDecoder(std::string_view bytes, TextDecoding decoding, std::size_t piece_bytes)
    : rest_(bytes),
      form_(decoding.form),
      piece_bytes_(piece_bytes),
      most_piece_units_(std::min(piece_bytes, bytes.size()) + kPieceSlack) {
  if (form_ != Form::System) return;
  system_ = std::make_unique<SystemDecoder>(decoding.code_page);
  // A code page that the system cannot convert after all reads byte per character.
  if (!system_->usable()) {
    system_.reset();
    form_ = Form::BytePerCharacter;
    return;
  }
  // The system's text is held here for the UTF-8 way: its room is taken now, before any
  // piece is written.
  scratch_.reserve(most_piece_units());
}

std::size_t BodyDecoder::most_piece_units() const { return most_piece_units_; }

BodyDecoder::~BodyDecoder() = default;

std::string_view BodyDecoder::take_piece() {
  const std::string_view piece = rest_.substr(0, piece_end(form_, rest_, piece_bytes_));
  rest_.remove_prefix(piece.size());
  return piece;
}

bool BodyDecoder::next_from_system(Text& piece) {
  piece.clear();
  if (held_ != 0) {
    piece.push_back(held_);
    held_ = 0;
  }
  // A step may take bytes that give no text yet (a shift sequence): the next step goes on.
  while (!system_closed_) {
    const std::size_t before = piece.size();
    system_->decode_some(rest_, piece, piece_bytes_);
    system_closed_ = rest_.empty();
    if (piece.size() > before) break;
  }
  // A high surrogate at the end waits for the low one that may begin the next step.
  if (!system_closed_ && !piece.empty() && is_high_surrogate(piece.back())) {
    held_ = piece.back();
    piece.pop_back();
    if (piece.empty()) return next_from_system(piece);
  }
  return !piece.empty();
}

bool BodyDecoder::next(Text& piece) {
  if (form_ == Form::System) return next_from_system(piece);
  if (rest_.empty()) {
    piece.clear();
    return false;
  }
  // Each form fills the piece in place, so that its capacity is used again.
  const std::string_view bytes = take_piece();
  switch (form_) {
    case Form::Utf8:
      piece.clear();
      append_from_utf8(bytes, piece);
      break;
    case Form::Utf16Le:
    case Form::Utf16Be: assign_utf16(bytes, form_ == Form::Utf16Be, piece); break;
    case Form::Ascii: assign_ascii(bytes, piece); break;
    default: assign_latin1(bytes, piece); break;
  }
  return true;
}

bool BodyDecoder::next_utf8(std::string& out) {
  if (form_ == Form::System) {
    // The system's text goes on in pieces of at most piece_bytes units, however long the
    // converter's steps are.
    if (scratch_at_ == scratch_.size()) {
      if (!next_from_system(scratch_)) return false;
      scratch_at_ = 0;
    }
    const TextView rest = TextView(scratch_).substr(scratch_at_);
    const TextView piece = rest.substr(0, piece_length(rest, piece_bytes_));
    append_utf8(piece, out);
    scratch_at_ += piece.size();
    return true;
  }
  if (rest_.empty()) return false;
  const std::string_view bytes = take_piece();
  const Utf8Conversions& blocks = conversions_for_this_processor().front();
  switch (form_) {
    case Form::Ascii: append_ascii_as_utf8(bytes, out); break;
    case Form::Utf8: append_utf8_checked(bytes, out); break;
    case Form::Utf16Le:
    case Form::Utf16Be: append_utf16_as_utf8(bytes, form_ == Form::Utf16Be, blocks, out); break;
    default: append_latin1_as_utf8(bytes, blocks, out); break;
  }
  return true;
}

std::string_view BodyDecoder::next_utf8_as_is() {
  std::size_t run = 0;
  switch (form_) {
    case Form::Utf8: run = valid_utf8_prefix(rest_); break;
    case Form::Ascii:
    case Form::BytePerCharacter: run = ascii_prefix(rest_); break;
    default: return {};
  }
  if (run < piece_bytes_ && run < rest_.size()) return {};
  const std::string_view as_is = rest_.substr(0, run);
  rest_.remove_prefix(run);
  return as_is;
}

Text decode_text(std::string_view bytes, TextDecoding decoding) {
  BodyDecoder decoder(bytes, decoding, SIZE_MAX);
  Text text;
  Text piece;
  while (decoder.next(piece)) text += piece;
  return text;
}

}  // namespace ioswitch
