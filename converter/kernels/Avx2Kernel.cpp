// Built with -mavx2. Only this file's own functions may use AVX2, so it includes nothing that
// could leave shared inline code compiled with those instructions.
#include <immintrin.h>

#include "converter/kernels/ConversionKernel.h"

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

// 16 * k in every byte, for each step k of a half.
struct StepOffsets {
  alignas(32) char offset[8][32];
};

constexpr StepOffsets MakeStepOffsets() {
  StepOffsets offsets{};
  for (int k = 0; k < 8; ++k) {
    for (char& b : offsets.offset[k]) b = static_cast<char>(16 * k);
  }
  return offsets;
}

constexpr StepOffsets kStepOffsets = MakeStepOffsets();

inline __m256i Broadcast(const std::uint8_t (&entries)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
}

// Every block loop below is unrolled, so that the blocks' vectors stay in registers.
#define VERSION6_EACH_BLOCK _Pragma("GCC unroll 8") for (int block = 0; block < kBlocks; ++block)

// XORs the lookups of one step into the low bytes (kLow) and the high bytes (kHigh) of kBlocks
// blocks.
template <int kBlocks, bool kLow, bool kHigh>
[[gnu::always_inline]] inline void ApplyStep(const KernelTable& table, int step, const __m256i (&index)[kBlocks],
                                             __m256i (&low)[kBlocks], __m256i (&high)[kBlocks]) {
  const __m256i offset = _mm256_load_si256(reinterpret_cast<const __m256i*>(kStepOffsets.offset[step % 8]));
  const __m256i lowEntries = Broadcast(table.lowSteps[step]);
  const __m256i highEntries = Broadcast(table.highSteps[step]);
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
  const std::uint8_t* ends = table.stepGroupEnds + 3 * half;
  int used = half == 0 ? 0 : table.stepGroupEnds[2];
  for (; used < ends[0]; ++used) ApplyStep<kBlocks, true, true>(table, table.stepsInUse[used], index, low, high);
  for (; used < ends[1]; ++used) ApplyStep<kBlocks, true, false>(table, table.stepsInUse[used], index, low, high);
  for (; used < ends[2]; ++used) ApplyStep<kBlocks, false, true>(table, table.stepsInUse[used], index, low, high);
}

// Converts kBlocks blocks of 32 bytes.
template <int kBlocks>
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
  VERSION6_EACH_BLOCK { index[block] = _mm256_xor_si256(index[block], _mm256_set1_epi8(static_cast<char>(0x80))); }
  ApplyHalf(table, 1, index, low, high);
  VERSION6_EACH_BLOCK {
    char16_t* to = out + 32 * block;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_unpacklo_epi8(low[block], high[block]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), _mm256_unpackhi_epi8(low[block], high[block]));
  }
}

#undef VERSION6_EACH_BLOCK

}  // namespace

void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  if (length < 32) {
    ConvertScalar(table, source, length, out);
    return;
  }
  std::size_t i = 0;
  for (; length - i >= 32 * kBlocksPerPass; i += 32 * kBlocksPerPass) {
    ConvertBlocks<kBlocksPerPass>(table, source + i, out + i);
  }
  for (; length - i >= 32; i += 32) ConvertBlocks<1>(table, source + i, out + i);
  // The last block ends at the end of the buffers and overlaps bytes already converted, which it
  // writes again with the same code units.
  if (i < length) ConvertBlocks<1>(table, source + length - 32, out + length - 32);
}

}  // namespace Velmo::Version6::Kernels
