#pragma once

#include <string>
#include <string_view>

#include "velmo/version6/Export.h"

namespace Velmo::Version6 {

// Strict transcoding between UTF-8 and UTF-16. Both append to `out` and return false, leaving
// `out` as it was, when the input is not well formed (an unpaired surrogate, an invalid or
// overlong UTF-8 sequence).
VELMO_VERSION6_API bool AppendUtf16AsUtf8(std::u16string_view text, std::string& out);
VELMO_VERSION6_API bool AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

}  // namespace Velmo::Version6
