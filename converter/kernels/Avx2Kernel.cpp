// Built with -mavx2. Only this file's own functions may use AVX2, so it includes nothing that
// could leave shared inline code compiled with those instructions.
#include <immintrin.h>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {
namespace {

// vpshufb looks up 16 entries per 128-bit lane by the low four bits of each index byte and gives
// 0 where the index byte has bit 7 set. A 256-entry lookup therefore runs over the 16 groups
// of 16 table entries: for group g, x ^ (16 * g) lies in 0..15 exactly for the bytes of that
// group, and a saturating add of 0x70 keeps those below 0x80 (same low four bits) while every
// other byte reaches 0x80 or more and looks up 0. OR-ing the 16 partial results gives the
// low and the high byte of each code unit.
struct ByteHalves {
  __m256i low;
  __m256i high;
};

inline ByteHalves LookUp(const KernelTable& table, __m256i bytes) {
  const __m256i keepGroup = _mm256_set1_epi8(0x70);
  __m256i low = _mm256_setzero_si256();
  __m256i high = _mm256_setzero_si256();
  for (int group = 0; group < 16; ++group) {
    const __m256i index =
        _mm256_adds_epu8(_mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(group * 16))), keepGroup);
    const auto* lowEntries = reinterpret_cast<const __m128i*>(table.lowBytes + group * 16);
    const auto* highEntries = reinterpret_cast<const __m128i*>(table.highBytes + group * 16);
    low = _mm256_or_si256(low, _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(lowEntries)), index));
    high = _mm256_or_si256(high, _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(highEntries)), index));
  }
  return {low, high};
}

}  // namespace

void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  std::size_t i = 0;
  for (; length - i >= 32; i += 32) {
    const ByteHalves halves = LookUp(table, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i)));
    // The unpacks pair low and high bytes within each 128-bit lane; the permutes restore order.
    const __m256i first = _mm256_unpacklo_epi8(halves.low, halves.high);   // units 0-7, 16-23
    const __m256i second = _mm256_unpackhi_epi8(halves.low, halves.high);  // units 8-15, 24-31
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_permute2x128_si256(first, second, 0x31));
  }
  if (length - i >= 16) {
    // 16 bytes in both lanes; the lower lane of each unpack holds the result.
    const ByteHalves halves =
        LookUp(table, _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_unpacklo_epi8(halves.low, halves.high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                     _mm256_castsi256_si128(_mm256_unpackhi_epi8(halves.low, halves.high)));
    i += 16;
  }
  ConvertScalar(table, source + i, length - i, out + i);
}

}  // namespace Velmo::Version6::Kernels
