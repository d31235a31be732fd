#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6 {

// UTF-8 straight from Version 6 bytes, through the UTF-8 sequence of each byte's code unit,
// built once from the finished byte-to-code-unit table. The result always equals the UTF-8
// transcoding of the UTF-16 conversion: two bytes whose code units form a surrogate pair give
// the pair's one 4-byte sequence; a code unit that is a lone surrogate makes the conversion fail.
class ByteToUtf8 {
 public:
  // The result of Measure and Encode on failure: a lone surrogate, or (Encode) too little room.
  static constexpr std::size_t kFailed = SIZE_MAX;
  // No byte gives more than this many UTF-8 bytes (a surrogate pair: 4 bytes for 2).
  static constexpr std::size_t kMaxBytesPerByte = 3;

  ByteToUtf8() noexcept = default;
  // `blockEncoder`, when given, encodes what it can of Encode's work in blocks; the per-byte code
  // here does the rest (tails, surrogates, the last bytes of room).
  explicit ByteToUtf8(const std::array<char16_t, 256>& codeUnits,
                      Kernels::Utf8BlockEncoder blockEncoder = nullptr) noexcept;

  // The length of the UTF-8 result, or kFailed.
  std::size_t Measure(const std::uint8_t* source, std::size_t length) const noexcept;

  // Appends the UTF-8 result to `out`, encoding it chunk by chunk into a small buffer that stays
  // in the first-level cache; false on a lone surrogate (`out` may then hold part of the result).
  bool Append(const std::uint8_t* source, std::size_t length, std::string& out) const;

  // Writes the UTF-8 result to out[0, capacity) and returns its length; kFailed when it holds
  // a lone surrogate or does not fit (out's content is unspecified then).
  std::size_t Encode(const std::uint8_t* source, std::size_t length, char* out, std::size_t capacity) const noexcept;

 private:
  template <bool kWrite>
  std::size_t Run(const std::uint8_t* source, std::size_t length, char* out, std::size_t capacity) const noexcept;

  // sequences_[b]: the UTF-8 sequence of b's code unit in its first three bytes (in memory
  // order) and its length (1-3) in the fourth, or kSurrogateMark there for a surrogate code
  // unit: a bit no length has, and no longer than the room a 4-byte store needs anyway.
  static constexpr std::uint32_t kSurrogateMark = 4;
  std::array<std::uint32_t, 256> sequences_{};
  std::array<char16_t, 256> codeUnits_{};
  Kernels::Utf8Planes planes_;
  Kernels::Utf8BlockEncoder blockEncoder_ = nullptr;
};

}  // namespace Velmo::Version6
