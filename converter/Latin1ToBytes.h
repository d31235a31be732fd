#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/kernels/ConversionKernel.h"
#include "velmo/version6/ReverseStats.h"

namespace Velmo::Version6 {

// The way back for text whose characters all lie below 256 (Latin-1, as Python's one-byte
// strings hold it): one byte per character through a 256-entry table, looked up by the
// narrowing kernel, which finds characters without a byte in the same pass. Gives what the
// way back from UTF-16 gives for the same characters.
class Latin1ToBytes {
 public:
  Latin1ToBytes() noexcept = default;
  // bytes[c]: what character c converts back to (the code page's default character where it has
  // no byte); missing[c]: whether it has none.
  Latin1ToBytes(const std::array<std::uint8_t, 256>& bytes, const std::array<bool, 256>& missing,
                const Kernels::KernelInfo& kernel) noexcept;

  // False for a default-constructed object.
  bool IsReady() const noexcept { return kernel_ != nullptr; }

  // Writes the bytes of characters source[0, length) to out[0, length); the characters without
  // a byte, as the way back from UTF-16 counts them.
  ReverseStats Convert(const std::uint8_t* source, std::size_t length, std::uint8_t* out) const noexcept;

 private:
  // Character c's entry: its byte, plus kMissing where it has none, so that the narrowing's
  // largest entry tells whether any character lacked a byte.
  static constexpr char16_t kMissing = 0x100;
  static std::array<char16_t, 256> Entries(const std::array<std::uint8_t, 256>& bytes,
                                           const std::array<bool, 256>& missing) noexcept;

  Kernels::KernelTable table_;
  const Kernels::KernelInfo* kernel_ = nullptr;
};

}  // namespace Velmo::Version6
