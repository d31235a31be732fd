#pragma once

#include <array>

#include "codepage/SharedUnitBytes.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6::Testing {

// The byte a page's way back gives each code unit: the byte the page states for a code unit
// that several bytes share, else the lowest byte that has it; -1 where no byte has it.
inline std::array<int, 65536> ExpectedWayBack(const CodePageInfo& page) {
  std::array<int, 65536> byteOf;
  byteOf.fill(-1);
  for (int b = 255; b >= 0; --b) byteOf[page.byteToCodeUnit[b]] = b;
  for (const SharedUnitByte& stated : SharedUnitBytes(page.number)) byteOf[stated.unit] = stated.byte;
  return byteOf;
}

}  // namespace Velmo::Version6::Testing
