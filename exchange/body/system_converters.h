// The system's converters, for the code pages that have no decoder of our own.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/text.h"

namespace ioswitch {

// The system's converter for one code page, opened for one body. It decodes the body in
// steps and carries its state (a shift state, a sequence cut by the end of a step) from one
// step to the next, so that the text is the same however the steps fall.
class SystemDecoder {
 public:
  explicit SystemDecoder(int code_page);
  ~SystemDecoder();
  SystemDecoder(const SystemDecoder&) = delete;
  SystemDecoder& operator=(const SystemDecoder&) = delete;

  // False when this system has no converter for the code page.
  bool usable() const;
  // Decodes from the front of `rest`, the whole remaining body: removes what it took and
  // appends its text to `out`, stopping once `out` has grown by about `units` units or `rest`
  // is empty. The step that empties `rest` also appends what closing the converter's state
  // gives. Invalid bytes become U+FFFD. A converter that cannot carry its state from one step
  // to the next takes the whole of `rest` in one step.
  void decode_some(std::string_view& rest, Text& out, std::size_t units);
  // The system's converter for the code page, by the name the system gives it.
  static Text converter_name(int code_page);

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;
};

}  // namespace ioswitch
