// A locale whose character set is ISO-8859-1, made for the tests in a folder of their own
// (LOCPATH), so that the locales installed on the machine do not matter.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ioswitch::testing {

class Latin1Locale {
 public:
  static constexpr char kName[] = "de_DE.ISO-8859-1";

  Latin1Locale() {
    char name[] = "/tmp/ioswitch-locales-XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    folder_ = name;
    const std::string command = "localedef -i de_DE -f ISO-8859-1 " + folder_ + "/" + kName + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  ~Latin1Locale() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  Latin1Locale(const Latin1Locale&) = delete;
  Latin1Locale& operator=(const Latin1Locale&) = delete;

  // False where localedef could not make it (Debian package locales).
  bool made() const { return !folder_.empty() && std::filesystem::exists(folder_ + "/" + kName + "/LC_CTYPE"); }
  // Why a test that needs the locale cannot run where it was not made.
  static std::string not_made() {
    return std::string("localedef could not make ") + kName + " (Debian package locales)";
  }
  const std::string& folder() const { return folder_; }
  // An environment of the locale alone.
  std::vector<std::string> environment() const {
    return {std::string("LC_ALL=") + kName, "LOCPATH=" + folder_, "PATH=/usr/bin:/bin"};
  }

 private:
  std::string folder_;
};

}  // namespace ioswitch::testing
