#pragma once

#include <cstdint>
#include <span>

namespace Velmo::Version6 {

// Where several bytes of a code page stand for one code unit, the way back gives the lowest of
// them, except where the page states another: Windows' own choice (a page's WCTABLE section in
// codepage/data/).
struct SharedUnitByte {
  std::int32_t codePage;
  char16_t unit;
  std::uint8_t byte;
};

// The stated bytes of one code page, sorted by code unit; empty for most pages.
std::span<const SharedUnitByte> SharedUnitBytes(std::int32_t codePage) noexcept;

}  // namespace Velmo::Version6
