#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6 {

// Unicode code points straight from Version 6 bytes, for languages whose strings hold code
// points (Python): as many as the UTF-16 conversion has, except that two bytes whose code units
// form a surrogate pair give the pair's one code point; a lone surrogate stays a code point of
// its own. Works over the kernel table of the finished byte-to-code-unit table, which it borrows
// from its owner (the converter), with the kernel conversions use. Where no two bytes can form a
// pair (nearly every table), each byte is one code point: the largest is the largest table entry
// among the bytes present, a result below 256 is a byte-to-byte lookup and one below 65536 is the
// UTF-16 conversion, each one pass of the kernel.
class ByteToCodePoints {
 public:
  static constexpr std::size_t kFailed = SIZE_MAX;

  struct Summary {
    std::size_t count = 0;   // code points
    std::uint32_t max = 0;   // the largest, 0 when there are none
  };

  ByteToCodePoints() noexcept = default;
  // `table` must outlive this object.
  ByteToCodePoints(const Kernels::KernelTable& table, const Kernels::KernelInfo& kernel) noexcept;

  // False for a default-constructed object.
  bool IsReady() const noexcept { return kernel_ != nullptr; }

  // The kernel's name ("avx512bw", ...); empty when not ready.
  std::string_view KernelName() const noexcept { return kernel_ != nullptr ? kernel_->name : std::string_view(); }

  // Whether some bytes' code units are high and some low surrogates, so that two bytes can form
  // one code point.
  bool FormsSurrogatePairs() const noexcept { return formsSurrogatePairs_; }

  Summary Summarize(const std::uint8_t* source, std::size_t length) const noexcept;

  // One byte per code point into out[0, length), and in the same pass the largest code point,
  // which it returns: the bytes are the code points when it is below 256. A code point of 256 or
  // more ends the pass early (out's content is unspecified then): it returns the largest of the
  // pieces converted so far, which is one of them. Only for tables that do not form surrogate
  // pairs (each byte one code point).
  std::uint32_t NarrowWithMax(const std::uint8_t* source, std::size_t length, std::uint8_t* out) const noexcept;

  // Writes the code points to out[0, capacity), `unitSize` (1, 2 or 4) bytes each in the machine's
  // byte order, and returns their number; kFailed when one does not fit in a unit or they do not
  // fit in `capacity` (out's content is unspecified then).
  std::size_t Write(const std::uint8_t* source, std::size_t length, void* out, std::size_t capacity,
                    std::size_t unitSize) const noexcept;

 private:
  template <typename Unit>
  std::size_t WriteUnits(const std::uint8_t* source, std::size_t length, Unit* out,
                         std::size_t capacity) const noexcept;
  // Hands the UTF-16 conversion of `source` to `consume(units, count)` chunk by chunk, never
  // cutting a surrogate pair; false as soon as `consume` returns false.
  template <typename Consume>
  bool ForEachUtf16Chunk(const std::uint8_t* source, std::size_t length, Consume consume) const noexcept;

  const Kernels::KernelTable* table_ = nullptr;
  const Kernels::KernelInfo* kernel_ = nullptr;
  bool formsSurrogatePairs_ = false;
};

}  // namespace Velmo::Version6
