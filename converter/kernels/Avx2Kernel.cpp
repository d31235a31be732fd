// AVX2 with BMI1 and POPCNT, on x86 (32 and 64 bits). Only this file's own functions use those
// instructions (see TargetFeatures.h).
#include "converter/kernels/ConversionKernel.h"
#include "converter/kernels/TargetFeatures.h"

#if defined(VERSION6_X86_KERNELS)
#include <immintrin.h>

VERSION6_BEGIN_TARGET("avx2,bmi,popcnt")

namespace Velmo::Version6::Kernels {
namespace {

// vpshufb looks up 16 entries per 128-bit lane by the low four bits of each index byte and gives
// 0 where the index byte has bit 7 set. For the bytes of one half of the table (0-127, or
// 128-255 after XOR 0x80), adding 16 * k with unsigned saturation keeps bit 7 clear exactly for
// rows 0 to 7 - k of that half and leaves the low four bits as they are. Looking up the
// telescoped steps of KernelTable by those indices and XOR-ing the results gives every byte's
// difference from zero-extension: one add per used step and one shuffle and XOR per used step
// and byte plane. Each pass over the steps serves several blocks of 32 bytes, so that the table
// loads and the choice of steps are spread over them and the blocks' work can overlap.
constexpr int kBlocksPerPass = 4;

// The vector units limit the speed, while the scalar units would stand idle: each pass also
// converts this many bytes with plain lookups, which run alongside the vector work.
constexpr std::size_t kScalarBytesPerPass = 24;

constexpr std::size_t kBytesPerPass = 32 * kBlocksPerPass + kScalarBytesPerPass;

// Text is mostly ASCII with a few bytes from the upper half of the table (accented letters). A
// pass whose vector blocks hold at most kPatchSlots such bytes per 64 applies only the steps of
// the lower half and then looks the upper-half bytes up one by one, always kPatchSlots lookups
// per 64 bytes, so that no branch depends on where those bytes are. A lookup with no byte left
// rewrites the first code unit of the 64 with the value it already has.
constexpr int kPatchSlots = 6;
static_assert(32 * kBlocksPerPass == 2 * 64, "a pass's vector blocks are two spans of 64 bytes");

inline __m256i Broadcast(const std::uint8_t (&entries)[16]) {
  // Unaligned load: the table may be aligned to 8 bytes only (KernelTable::kAlignment).
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
}

// Every block loop below is unrolled, so that the blocks' vectors stay in registers.
#define VERSION6_EACH_BLOCK _Pragma("GCC unroll 8") for (int block = 0; block < kBlocks; ++block)

// XORs the lookups of one step into the low bytes (kLow) and the high bytes (kHigh) of kBlocks
// blocks.
template <int kBlocks, bool kLow, bool kHigh>
[[gnu::always_inline]] inline void ApplyStep(const KernelTable::ShuffleStep& step, const __m256i (&index)[kBlocks],
                                             __m256i (&low)[kBlocks], __m256i (&high)[kBlocks]) {
  const __m256i offset = Broadcast(step.rowOffset);
  const __m256i lowEntries = Broadcast(step.lowEntries);
  const __m256i highEntries = Broadcast(step.highEntries);
  VERSION6_EACH_BLOCK {
    const __m256i rowIndex = _mm256_adds_epu8(index[block], offset);
    if (kLow) low[block] = _mm256_xor_si256(low[block], _mm256_shuffle_epi8(lowEntries, rowIndex));
    if (kHigh) high[block] = _mm256_xor_si256(high[block], _mm256_shuffle_epi8(highEntries, rowIndex));
  }
}

// Applies the steps of one half: first those of both planes, then those of one plane only.
template <int kBlocks>
[[gnu::always_inline]] inline void ApplyHalf(const KernelTable& table, int half, const __m256i (&index)[kBlocks],
                                             __m256i (&low)[kBlocks], __m256i (&high)[kBlocks]) {
  const KernelTable::ShuffleStep* step = table.shuffleSteps + (half == 0 ? 0 : table.stepGroupEnds[2]);
  const std::uint8_t* ends = table.stepGroupEnds + 3 * half;
  for (; step < table.shuffleSteps + ends[0]; ++step) ApplyStep<kBlocks, true, true>(*step, index, low, high);
  for (; step < table.shuffleSteps + ends[1]; ++step) ApplyStep<kBlocks, true, false>(*step, index, low, high);
  for (; step < table.shuffleSteps + ends[2]; ++step) ApplyStep<kBlocks, false, true>(*step, index, low, high);
}

// Converts kBlocks blocks of 32 bytes; without kUpperHalf, the bytes 128-255 come out wrong and
// must be looked up again.
template <int kBlocks, bool kUpperHalf = true>
[[gnu::always_inline]] inline void ConvertBlocks(const KernelTable& table, const std::uint8_t* source,
                                                 char16_t* out) {
  __m256i index[kBlocks];  // the bytes, then the bytes XOR 0x80 for the upper half
  __m256i low[kBlocks];
  __m256i high[kBlocks];
  VERSION6_EACH_BLOCK {
    // Quarters 0, 2, 1, 3: the per-lane unpacks below then give the code units in order.
    index[block] = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32 * block)), 0xD8);
    low[block] = index[block];
    high[block] = _mm256_setzero_si256();
  }
  ApplyHalf(table, 0, index, low, high);
  if (kUpperHalf) {
    VERSION6_EACH_BLOCK { index[block] = _mm256_xor_si256(index[block], _mm256_set1_epi8(static_cast<char>(0x80))); }
    ApplyHalf(table, 1, index, low, high);
  }
  VERSION6_EACH_BLOCK {
    char16_t* to = out + 32 * block;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_unpacklo_epi8(low[block], high[block]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), _mm256_unpackhi_epi8(low[block], high[block]));
  }
}

#undef VERSION6_EACH_BLOCK

// Converts 8 bytes with plain lookups, reading them with one (little-endian) load.
[[gnu::always_inline]] inline void ConvertEightScalar(const KernelTable& table, const std::uint8_t* source,
                                                      char16_t* out) {
  std::uint64_t bytes;
  __builtin_memcpy(&bytes, source, sizeof bytes);
  _Pragma("GCC unroll 8") for (int j = 0; j < 8; ++j) out[j] = table.codeUnits[(bytes >> (8 * j)) & 0xFF];
}

// Bit j set where source[j] is 128-255, for 64 bytes.
[[gnu::always_inline]] inline std::uint64_t UpperHalfBytes(const std::uint8_t* source) {
  const auto first = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source))));
  const auto second = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32))));
  return first | std::uint64_t{second} << 32;
}

// Bit counts of 64-bit masks; 32-bit x86 has the instructions for 32 bits only.
#if defined(__x86_64__)
inline unsigned TrailingZeros(std::uint64_t bits) { return static_cast<unsigned>(_tzcnt_u64(bits)); }
inline unsigned PopCount(std::uint64_t bits) { return static_cast<unsigned>(_mm_popcnt_u64(bits)); }
#else
inline unsigned TrailingZeros(std::uint64_t bits) {
  const auto low = static_cast<std::uint32_t>(bits);
  return low != 0 ? _tzcnt_u32(low) : 32 + _tzcnt_u32(static_cast<std::uint32_t>(bits >> 32));
}
inline unsigned PopCount(std::uint64_t bits) {
  return static_cast<unsigned>(_mm_popcnt_u32(static_cast<std::uint32_t>(bits)) +
                               _mm_popcnt_u32(static_cast<std::uint32_t>(bits >> 32)));
}
#endif

// Looks up the bytes of 64 that `upperHalfBytes` marks, at most kPatchSlots of them.
[[gnu::always_inline]] inline void LookUpUpperHalfBytes(const KernelTable& table, std::uint64_t upperHalfBytes,
                                                        const std::uint8_t* source, char16_t* out) {
  _Pragma("GCC unroll 8") for (int slot = 0; slot < kPatchSlots; ++slot) {
    const unsigned at = TrailingZeros(upperHalfBytes) & 63;  // 64, giving 0, when none is left
    out[at] = table.codeUnits[source[at]];
    upperHalfBytes &= upperHalfBytes - 1;  // blsr
  }
}

}  // namespace

void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  if (length < 32) {
    ConvertScalar(table, source, length, out);
    return;
  }
  std::size_t i = 0;
  while (length - i >= kBytesPerPass) {
    const std::uint64_t firstUpper = UpperHalfBytes(source + i);
    const std::uint64_t secondUpper = UpperHalfBytes(source + i + 64);
    if (PopCount(firstUpper) <= kPatchSlots && PopCount(secondUpper) <= kPatchSlots) {
      ConvertBlocks<kBlocksPerPass, false>(table, source + i, out + i);
      LookUpUpperHalfBytes(table, firstUpper, source + i, out + i);
      LookUpUpperHalfBytes(table, secondUpper, source + i + 64, out + i + 64);
      i += 32 * kBlocksPerPass;
      continue;
    }
    ConvertBlocks<kBlocksPerPass>(table, source + i, out + i);
    _Pragma("GCC unroll 8") for (std::size_t j = 32 * kBlocksPerPass; j < kBytesPerPass; j += 8) {
      ConvertEightScalar(table, source + i + j, out + i + j);
    }
    i += kBytesPerPass;
  }
  for (; length - i >= 32; i += 32) ConvertBlocks<1>(table, source + i, out + i);
  // The last block ends at the end of the buffers and overlaps bytes already converted, which it
  // writes again with the same code units.
  if (i < length) ConvertBlocks<1>(table, source + length - 32, out + length - 32);
}

}  // namespace Velmo::Version6::Kernels

VERSION6_END_TARGET()
#endif
