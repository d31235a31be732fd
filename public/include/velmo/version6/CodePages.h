#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "velmo/version6/Export.h"

namespace Velmo::Version6 {

// One single-byte code page that the converter can seed its tables from.
struct CodePageInfo {
  std::int32_t number;      // Windows code page number, e.g. 850
  std::string_view name;    // e.g. "OEM Multilingual Latin 1"
  std::uint8_t defaultChar; // byte written for a code unit the page cannot represent
  std::array<char16_t, 256> byteToCodeUnit;
};

// All supported code pages, in ascending order of number.
VELMO_VERSION6_API std::span<const CodePageInfo> SupportedCodePages() noexcept;

// The code page with this number, or null when it is not supported.
VELMO_VERSION6_API const CodePageInfo* FindCodePage(std::int32_t number) noexcept;

}  // namespace Velmo::Version6
