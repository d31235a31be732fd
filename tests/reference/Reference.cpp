#include "reference/Reference.h"

namespace Velmo::Version6::Reference {

std::u16string CodeUnits(const Table& table, std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) units += table[byte];
  return units;
}

std::u32string CodePoints(const Table& table, std::span<const std::uint8_t> bytes) {
  const std::u16string units = CodeUnits(table, bytes);
  std::u32string codePoints;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const char32_t next = i + 1 < units.size() ? units[i + 1] : 0;
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      codePoints += 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    } else {
      codePoints += unit;
    }
  }
  return codePoints;
}

}  // namespace Velmo::Version6::Reference
