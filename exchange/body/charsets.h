// Charset names and the code pages that decode them.
#pragma once

#include <optional>

#include "common/text.h"

namespace ioswitch {

// Well-known code pages.
inline constexpr int kUsAscii = 20127;
inline constexpr int kLatin1 = 28591;
inline constexpr int kUtf8 = 65001;
inline constexpr int kUtf16Le = 1200;
inline constexpr int kUtf16Be = 1201;
inline constexpr int kUtf32Be = 12001;

// The code page of a registry name or alias, compared without regard to case;
// nullopt for every other name.
std::optional<int> code_page_of(TextView charset);

}  // namespace ioswitch
