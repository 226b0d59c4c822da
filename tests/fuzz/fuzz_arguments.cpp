// The argument scan with arbitrary command lines, through URL assembly to the request bytes.
//
// The input is cut at NUL bytes into arguments, as an argument vector can hold no NUL.
// The first byte picks the locale's character set for decoding them. The settings must keep
// their letter case rules, and whatever they hold the request must stay sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/posix/locale_text.h"
#include "exchange/request/request.h"
#include "exchange/request/url.h"
#include "tests/fuzz/request_check.h"

namespace {

constexpr const char* kCharsets[] = {"UTF-8", "ISO-8859-1", "ISO-8859-15", "CP1252"};

bool has_letters_between(const ioswitch::Text& text, char16_t first, char16_t last) {
  for (const char16_t c : text)
    if (c >= first && c <= last) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  using fuzzing::require;
  if (size == 0) return 0;
  const std::string charset = kCharsets[data[0] % std::size(kCharsets)];
  std::vector<std::string> elements{"ioswitch"};
  elements.emplace_back();
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) elements.emplace_back();
    else elements.back().push_back(static_cast<char>(data[i]));
  }
  std::vector<const char*> argv;
  for (const auto& element : elements) argv.push_back(element.c_str());

  const Settings settings = scan(decode_arguments(static_cast<int>(argv.size()), argv.data(), charset));
  require(!has_letters_between(settings.ip, u'A', u'Z'), "ip holds capitals");
  require(!has_letters_between(settings.port, u'A', u'Z'), "port holds capitals");
  require(!has_letters_between(settings.output, u'A', u'Z'), "output holds capitals");
  require(!has_letters_between(settings.state, u'a', u'z'), "state holds small letters");

  const bool complete = has_required_settings(settings);
  require(complete == (!settings.ip.empty() && !settings.output.empty() && !settings.state.empty()),
          "the usage case does not match the missing settings");
  if (!complete) return 0;
  const Url url = parse_url(request_url(settings));
  fuzzing::require_sound_request(compose_request(url), host_header_value(url).empty());
  return 0;
}
