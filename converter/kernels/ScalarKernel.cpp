#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {

KernelTable MakeKernelTable(const std::array<char16_t, 256>& codeUnits) noexcept {
  KernelTable table{};
  table.codeUnits = codeUnits;
  for (std::size_t b = 0; b < codeUnits.size(); ++b) {
    table.lowBytes[b] = static_cast<std::uint8_t>(codeUnits[b] & 0xFF);
    table.highBytes[b] = static_cast<std::uint8_t>(codeUnits[b] >> 8);
    table.lowCorrections[b] = static_cast<std::uint8_t>(table.lowBytes[b] ^ b);
    const auto group = static_cast<std::uint16_t>(1u << (b / 16));
    if (table.lowCorrections[b] != 0) table.groupsWithLowCorrection |= group;
    if (table.highBytes[b] != 0) table.groupsWithHighByte |= group;
  }
  return table;
}

void ConvertScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  for (std::size_t i = 0; i < length; ++i) out[i] = table.codeUnits[source[i]];
}

}  // namespace Velmo::Version6::Kernels
