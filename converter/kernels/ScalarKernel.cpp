#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {

namespace {

// Fills the telescoped steps of one byte plane from its differences to zero-extension.
void MakeSteps(const std::uint8_t (&differences)[256], std::uint8_t (&steps)[16][16]) {
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < 8; ++k) {
      const int row = 8 * half + 7 - k;
      const int step = 8 * half + k;
      for (int n = 0; n < 16; ++n) {
        const std::uint8_t next = k == 0 ? 0 : differences[16 * (row + 1) + n];
        steps[step][n] = static_cast<std::uint8_t>(differences[16 * row + n] ^ next);
      }
    }
  }
}

// How far the first cache line boundary lies inside `storage`.
std::uint8_t CacheLineOffset(const std::uint8_t* storage) noexcept {
  return static_cast<std::uint8_t>(-reinterpret_cast<std::uintptr_t>(storage) & 63);
}

}  // namespace

KernelTable::KernelTable() noexcept : planeOffset(CacheLineOffset(planeStorage)) {}

KernelTable::KernelTable(const KernelTable& other) noexcept : KernelTable() { *this = other; }

KernelTable& KernelTable::operator=(const KernelTable& other) noexcept {
  std::memmove(planeStorage + planeOffset, other.planeStorage + other.planeOffset, kPlaneBytes);
  std::memcpy(codeUnits, other.codeUnits, sizeof codeUnits);
  highBytesAllZero = other.highBytesAllZero;
  std::memcpy(shuffleSteps, other.shuffleSteps, sizeof shuffleSteps);
  std::memcpy(stepGroupEnds, other.stepGroupEnds, sizeof stepGroupEnds);
  lowerExceptionCount = other.lowerExceptionCount;
  std::memcpy(lowerExceptionBytes, other.lowerExceptionBytes, sizeof lowerExceptionBytes);
  return *this;
}

KernelTable MakeKernelTable(const std::array<char16_t, 256>& codeUnits) noexcept {
  KernelTable table;
  std::copy(codeUnits.begin(), codeUnits.end(), table.codeUnits);
  std::uint8_t* lowBytes = table.planeStorage + table.planeOffset;
  std::uint8_t* highBytes = lowBytes + 256;
  std::uint8_t lowDifferences[256];
  std::uint8_t highDifferences[256];
  for (std::size_t b = 0; b < codeUnits.size(); ++b) {
    lowBytes[b] = static_cast<std::uint8_t>(codeUnits[b] & 0xFF);
    highBytes[b] = static_cast<std::uint8_t>(codeUnits[b] >> 8);
    lowDifferences[b] = static_cast<std::uint8_t>(lowBytes[b] ^ b);
    highDifferences[b] = highBytes[b];
    table.highBytesAllZero &= highBytes[b] == 0;
  }
  std::uint8_t lowSteps[16][16];
  std::uint8_t highSteps[16][16];
  MakeSteps(lowDifferences, lowSteps);
  MakeSteps(highDifferences, highSteps);
  const auto isZero = [](const std::uint8_t(&entries)[16]) {
    return std::all_of(std::begin(entries), std::end(entries), [](std::uint8_t entry) { return entry == 0; });
  };
  std::uint8_t used = 0;
  for (int group = 0; group < 6; ++group) {
    const bool wantLow = group % 3 != 2;
    const bool wantHigh = group % 3 != 1;
    for (int step = 8 * (group / 3); step < 8 * (group / 3) + 8; ++step) {
      if (!isZero(lowSteps[step]) == wantLow && !isZero(highSteps[step]) == wantHigh) {
        KernelTable::ShuffleStep& next = table.shuffleSteps[used++];
        std::fill(std::begin(next.rowOffset), std::end(next.rowOffset), static_cast<std::uint8_t>(16 * (step % 8)));
        std::copy(std::begin(lowSteps[step]), std::end(lowSteps[step]), next.lowEntries);
        std::copy(std::begin(highSteps[step]), std::end(highSteps[step]), next.highEntries);
      }
    }
    table.stepGroupEnds[group] = used;
  }
  for (std::size_t b = 0; b < 128; ++b) {
    if (codeUnits[b] == b) continue;
    if (table.lowerExceptionCount == KernelTable::kMaxLowerExceptions) {
      table.lowerExceptionCount = KernelTable::kManyLowerExceptions;
      break;
    }
    table.lowerExceptionBytes[table.lowerExceptionCount++] = static_cast<std::uint8_t>(b);
  }
  return table;
}

void ConvertScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  // Four bytes per load and four code units per store: with one store per code unit, stores
  // would limit the loop.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  std::size_t i = 0;
  for (; length - i >= 4; i += 4) {
    std::uint32_t bytes;
    std::memcpy(&bytes, source + i, sizeof bytes);
    std::uint64_t units = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t unit = table.codeUnits[(bytes >> (kLittle ? 8 * k : 24 - 8 * k)) & 0xFF];
      units |= unit << (kLittle ? 16 * k : 48 - 16 * k);
    }
    std::memcpy(out + i, &units, sizeof units);
  }
  for (; i < length; ++i) out[i] = table.codeUnits[source[i]];
}

char16_t MaxEntryScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept {
  char16_t max = 0;
  for (std::size_t i = 0; i < length; ++i) max = std::max(max, table.codeUnits[source[i]]);
  return max;
}

char16_t NarrowScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                      std::uint8_t* out) noexcept {
  char16_t max = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = table.codeUnits[source[i]];
    max = std::max(max, unit);
    out[i] = static_cast<std::uint8_t>(unit);
  }
  return max;
}

namespace {

constexpr std::size_t kChunkUnits = 1024;
// Inputs up to this long (records) take the plain loops, which have no set-up.
constexpr std::size_t kShortInput = 64;

}  // namespace

template <ConversionKernel kConvert>
char16_t MaxEntryInChunks(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept {
  if (length <= kShortInput) return MaxEntryScalar(table, source, length);
  char16_t units[kChunkUnits];
  char16_t max = 0;
  for (std::size_t done = 0; done < length; done += kChunkUnits) {
    const std::size_t count = std::min(kChunkUnits, length - done);
    kConvert(table, source + done, count, units);
    for (std::size_t i = 0; i < count; ++i) max = std::max(max, units[i]);
  }
  return max;
}

template <ConversionKernel kConvert>
char16_t NarrowInChunks(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                        std::uint8_t* out) noexcept {
  if (length <= kShortInput) return NarrowScalar(table, source, length, out);
  char16_t units[kChunkUnits];
  char16_t max = 0;
  for (std::size_t done = 0; done < length; done += kChunkUnits) {
    const std::size_t count = std::min(kChunkUnits, length - done);
    kConvert(table, source + done, count, units);
    for (std::size_t i = 0; i < count; ++i) {
      max = std::max(max, units[i]);
      out[done + i] = static_cast<std::uint8_t>(units[i]);
    }
  }
  return max;
}

// The kernels that use them.
#if defined(VERSION6_X86_KERNELS)
template char16_t MaxEntryInChunks<&ConvertAvx2>(const KernelTable&, const std::uint8_t*, std::size_t) noexcept;
template char16_t NarrowInChunks<&ConvertAvx2>(const KernelTable&, const std::uint8_t*, std::size_t,
                                               std::uint8_t*) noexcept;
#endif
#if defined(VERSION6_NEON_KERNEL)
template char16_t MaxEntryInChunks<&ConvertNeon>(const KernelTable&, const std::uint8_t*, std::size_t) noexcept;
template char16_t NarrowInChunks<&ConvertNeon>(const KernelTable&, const std::uint8_t*, std::size_t,
                                               std::uint8_t*) noexcept;
#endif

}  // namespace Velmo::Version6::Kernels
