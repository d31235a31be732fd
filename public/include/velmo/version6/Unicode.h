#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <string>
#include <string_view>

#include "velmo/version6/Export.h"

namespace Velmo::Version6 {

constexpr bool IsHighSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// The code point of a high and a low surrogate.
constexpr char32_t CombineSurrogates(char16_t high, char16_t low) noexcept {
  return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

// Strict transcoding between UTF-8 and UTF-16. Both append to `out` and return false, leaving
// `out` as it was, when the input is not well formed (an unpaired surrogate, an invalid or
// overlong UTF-8 sequence).
VELMO_VERSION6_API bool AppendUtf16AsUtf8(std::u16string_view text, std::string& out);
VELMO_VERSION6_API bool AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

}  // namespace Velmo::Version6
