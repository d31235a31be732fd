#include "converter/Latin1ToBytes.h"

namespace Velmo::Version6 {
std::array<char16_t, 256> Latin1ToBytes::Entries(const std::array<std::uint8_t, 256>& bytes,
                                                 const std::array<bool, 256>& missing) noexcept {
  std::array<char16_t, 256> entries{};
  for (std::size_t c = 0; c < entries.size(); ++c) {
    entries[c] = static_cast<char16_t>(bytes[c] | (missing[c] ? kMissing : 0));
  }
  return entries;
}

Latin1ToBytes::Latin1ToBytes(const std::array<std::uint8_t, 256>& bytes, const std::array<bool, 256>& missing,
                             const Kernels::KernelInfo& kernel) noexcept
    : table_(Kernels::MakeKernelTable(Entries(bytes, missing))), kernel_(&kernel) {}

ReverseStats Latin1ToBytes::Convert(const std::uint8_t* source, std::size_t length, std::uint8_t* out) const noexcept {
  ReverseStats stats;
  if (kernel_->narrow(table_, source, length, out) < kMissing) return stats;
  // Some character had no byte: where, and how many (the rare case, counted apart).
  for (std::size_t i = 0; i < length; ++i) {
    if (table_.codeUnits[source[i]] >= kMissing && stats.unrepresentable++ == 0) stats.firstUnrepresentable = i;
  }
  return stats;
}

}  // namespace Velmo::Version6
