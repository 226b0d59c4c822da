#include "cli/last_resort.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

namespace ioswitch {

namespace {

constexpr std::size_t kLongest = 1024;
// EOutOfMemory's name, for where no object of it can be made.
constexpr char16_t kOutOfMemoryKind[] = u"EOutOfMemory";

// Units in a fixed buffer: what does not fit is cut.
template <std::size_t kCapacity>
class FixedUnits {
 public:
  void add(TextView text) {
    const std::size_t taken = std::min(text.size(), kCapacity - size_);
    std::copy_n(text.data(), taken, units_.data() + size_);
    size_ += taken;
  }
  // Bytes, each the character of its code.
  void add(std::string_view bytes) {
    for (const char c : bytes)
      if (size_ < kCapacity) units_[size_++] = static_cast<unsigned char>(c);
  }
  TextView view() const { return {units_.data(), size_}; }

 private:
  std::array<char16_t, kCapacity> units_{};
  std::size_t size_ = 0;
};

using ReportUnits = FixedUnits<kLongest>;

// The report's text, built without memory of its own.
ReportUnits report_units(TextView kind_name, TextView program_name, std::uint32_t address, TextView message) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  char16_t hex[8];
  for (int i = 7; i >= 0; --i, address >>= 4) hex[i] = kHexDigits[address & 0xF];

  ReportUnits text;
  text.add(TextView(u"Exception "));
  text.add(kind_name);
  text.add(TextView(u" in Modul "));
  text.add(program_name);
  text.add(TextView(u" bei "));
  text.add(TextView(hex, 8));
  text.add(TextView(u".\r\n"));
  text.add(message);
  if (!message.empty() && message.back() != u'.') text.add(TextView(u"."));
  text.add(TextView(u"\r\n"));
  return text;
}

// The name of a type from its mangled form, read without memory of its own: "St9bad_alloc"
// gives "std::bad_alloc", "N8ioswitch11EInOutErrorE" gives "ioswitch::EInOutError" (the
// last part alone with `last_part_only`). A form other than these names stays as it is.
FixedUnits<256> type_name(const char* mangled, bool last_part_only) {
  FixedUnits<256> whole, last;
  const char* at = mangled;
  const bool nested = *at == 'N';
  if (nested) ++at;
  bool readable = true;
  while (*at != '\0' && !(nested && *at == 'E')) {
    std::string_view part;
    if (at[0] == 'S' && at[1] == 't') {
      part = "std";
      at += 2;
    } else if (*at >= '1' && *at <= '9') {
      char* end = nullptr;
      const unsigned long length = std::strtoul(at, &end, 10);
      if (std::strlen(end) < length) {
        readable = false;
        break;
      }
      part = std::string_view(end, length);
      at = end + length;
    } else {
      readable = false;
      break;
    }
    if (whole.view().size() > 0) whole.add(std::string_view("::"));
    whole.add(part);
    last = {};
    last.add(part);
    if (!nested && part != "std") break;
  }
  if (!readable || *mangled == '\0' || (!nested && *at != '\0')) {
    FixedUnits<256> as_is;
    as_is.add(std::string_view(mangled));
    return as_is;
  }
  return last_part_only ? last : whole;
}

// The report as ASCII bytes and CR LF, in one write.
void write_ascii(ConsoleDevice& device, TextView text) noexcept {
  std::array<char, kLongest + 2> bytes;
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // One question mark for a pair of surrogates.
    if (unit >= 0xDC00 && unit <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
    bytes[size++] = unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  bytes[size++] = '\r';
  bytes[size++] = '\n';
  device.write(std::string_view(bytes.data(), size));
}

// The type of the object being handled: a failure's own, or the current one's.
const std::type_info* handled_type(const Exception* failure) {
  return failure != nullptr ? &typeid(*failure) : abi::__cxa_current_exception_type();
}

// Memory that ran out is named as every other report of it names it, whatever raised it.
bool out_of_memory(const Exception* failure, const std::type_info* type) {
  return failure == nullptr && type != nullptr && *type == typeid(std::bad_alloc);
}

// The message of the report: a failure's own, or that of memory that ran out.
TextView message_of(const Exception* failure, const std::type_info* type) {
  if (failure != nullptr) return failure->message();
  return out_of_memory(failure, type) ? TextView(kOutOfMemory) : TextView();
}

void write_as_ascii(ConsoleDevice& device, const Exception* failure, const std::type_info* type, TextView program_name,
                    std::uint32_t address) noexcept {
  FixedUnits<256> kind;
  if (out_of_memory(failure, type)) {
    kind.add(TextView(kOutOfMemoryKind));
  } else if (type != nullptr) {
    kind = type_name(type->name(), failure != nullptr);
  } else {
    kind.add(TextView(u"Exception"));
  }
  const TextView message = message_of(failure, type);
  write_ascii(device, report_units(kind.view(), program_name, address, message).view());
}

}  // namespace

Text last_resort_text(TextView kind_name, TextView program_name, std::uint32_t address, TextView message) {
  return Text(report_units(kind_name, program_name, address, message).view());
}

void write_last_resort(ConsoleDevice& device, const Exception* failure, TextView program_name,
                       std::uint32_t address) noexcept {
  const std::type_info* type = handled_type(failure);
  try {
    Text kind = u"Exception";
    if (failure != nullptr) {
      kind = failure->kind_name();
    } else if (out_of_memory(failure, type)) {
      kind = kOutOfMemoryKind;
    } else if (type != nullptr) {
      int status = 0;
      const std::unique_ptr<char, decltype(&std::free)> demangled(
          abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
      kind = from_latin1(status == 0 && demangled != nullptr ? demangled.get() : type->name());
    }
    const TextView message = message_of(failure, type);
    write_error_line(device, last_resort_text(kind, program_name, address, message));
  } catch (...) {
    // Short of memory, or of the converter.
    write_as_ascii(device, failure, type, program_name, address);
  }
}

void write_last_resort_as_ascii(ConsoleDevice& device, const Exception* failure, TextView program_name,
                                std::uint32_t address) noexcept {
  write_as_ascii(device, failure, handled_type(failure), program_name, address);
}

void write_out_of_memory_as_ascii(ConsoleDevice& device, TextView program_name, std::uint32_t address) noexcept {
  write_as_ascii(device, nullptr, &typeid(std::bad_alloc), program_name, address);
}

}  // namespace ioswitch
