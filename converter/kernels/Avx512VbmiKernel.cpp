// AVX-512 F, BW and VBMI, on x86-64. Only this file's own functions use those instructions (see
// TargetFeatures.h).
#include "converter/kernels/ConversionKernel.h"
#include "converter/kernels/TargetFeatures.h"

#if defined(VERSION6_AVX512_KERNELS)
#include <immintrin.h>

#include <type_traits>

VERSION6_BEGIN_TARGET("avx512f,avx512bw,avx512vbmi")

#include "converter/kernels/Avx512Reduce.h"

namespace Velmo::Version6::Kernels {
namespace {

// vpermi2b looks up 64 bytes at once in a 128-entry table held in two registers, by the low
// seven bits of each index. The low bytes and the high bytes of the code units each form two
// such tables (entries 0-127 and 128-255); bit 7 of the source byte picks between them. With a
// mask, vpermi2b looks up only the bytes of one half and leaves the others as they are (it writes
// over its index register): the upper half's lookup, then the lower half's on its result, which
// still holds the bytes 0-127, give the whole plane with no blend, and blends would compete with
// the permutes and unpacks for the vector units. `lowerHalf` is the complement of `upperHalf`.
// The eight table registers are plain locals, so that they stay in registers.
inline __m512i LookUp(__m512i entries0, __m512i entries1, __m512i entries2, __m512i entries3, __m512i bytes,
                      __mmask64 upperHalf, __mmask64 lowerHalf) {
  const __m512i upperLookedUp = _mm512_mask2_permutex2var_epi8(entries2, bytes, upperHalf, entries3);
  return _mm512_mask2_permutex2var_epi8(entries0, upperLookedUp, lowerHalf, entries1);
}

// The order of the eight 8-byte groups of 64 source bytes before their lookup: group L and group
// 4 + L side by side in 128-bit lane L. vpunpcklbw and vpunpckhbw, which interleave the low and
// high bytes within each lane, then give the code units of source bytes 0-31 and 32-63 in order:
// one qword permute per 64 bytes instead of two byte permutes across the planes (permutes are
// what limit this kernel; the unpacks run on other ports).
inline __m512i LaneOrder() { return _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7); }

}  // namespace

void ConvertAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                       char16_t* out) noexcept {
  const std::uint8_t* planes = table.planeStorage + table.planeOffset;  // low bytes, then high bytes
  const __m512i low0 = _mm512_load_si512(planes);
  const __m512i low1 = _mm512_load_si512(planes + 64);
  const __m512i low2 = _mm512_load_si512(planes + 128);
  const __m512i low3 = _mm512_load_si512(planes + 192);
  const __m512i high0 = _mm512_load_si512(planes + 256);
  const __m512i high1 = _mm512_load_si512(planes + 320);
  const __m512i high2 = _mm512_load_si512(planes + 384);
  const __m512i high3 = _mm512_load_si512(planes + 448);
  const __m512i laneOrder = LaneOrder();
  const auto convert64 = [&](__m512i sourceBytes, __mmask32 firstMask, __mmask32 secondMask, char16_t* to) {
    const __m512i bytes = _mm512_permutexvar_epi64(laneOrder, sourceBytes);
    const __mmask64 upperHalf = _mm512_movepi8_mask(bytes);
    const __mmask64 lowerHalf = _knot_mask64(upperHalf);
    const __m512i low = LookUp(low0, low1, low2, low3, bytes, upperHalf, lowerHalf);
    const __m512i high = LookUp(high0, high1, high2, high3, bytes, upperHalf, lowerHalf);
    _mm512_mask_storeu_epi16(to, firstMask, _mm512_unpacklo_epi8(low, high));
    // Short tails (records) skip the second half, which they would not write anyway.
    if (secondMask != 0) _mm512_mask_storeu_epi16(to + 32, secondMask, _mm512_unpackhi_epi8(low, high));
  };

  // Up to the last whole 64 bytes, so that the loop's own counting is an add per pointer and one compare.
  const std::size_t whole = length & ~std::size_t{63};
  std::size_t i = 0;
  for (; i != whole; i += 64) convert64(_mm512_loadu_si512(source + i), ~__mmask32{0}, ~__mmask32{0}, out + i);
  // The tail goes through masked loads and stores: lanes outside the mask are neither read nor
  // written (and cannot fault), so the buffers' bounds hold without a scalar loop.
  const std::size_t rest = length - i;
  if (rest > 0) {
    const __mmask64 sourceMask = (__mmask64{1} << rest) - 1;
    const __mmask32 firstMask = static_cast<__mmask32>(sourceMask);
    const __mmask32 secondMask = static_cast<__mmask32>(sourceMask >> 32);
    convert64(_mm512_maskz_loadu_epi8(sourceMask, source + i), firstMask, secondMask, out + i);
  }
}

namespace {

// The largest code unit, and with kNarrow the low byte of each into out. Tables whose code units
// all lie below 256 look up the low bytes only; others both planes, whose units (in any order:
// only their maximum counts) come from interleaving them.
template <bool kNarrow>
char16_t MaxAndNarrow(const KernelTable& table, const std::uint8_t* source, std::size_t length, std::uint8_t* out) {
  const std::uint8_t* planes = table.planeStorage + table.planeOffset;  // low bytes, then high bytes
  const __m512i low0 = _mm512_load_si512(planes);
  const __m512i low1 = _mm512_load_si512(planes + 64);
  const __m512i low2 = _mm512_load_si512(planes + 128);
  const __m512i low3 = _mm512_load_si512(planes + 192);
  const bool lowOnly = table.highBytesAllZero;
  const __m512i high0 = lowOnly ? _mm512_setzero_si512() : _mm512_load_si512(planes + 256);
  const __m512i high1 = lowOnly ? _mm512_setzero_si512() : _mm512_load_si512(planes + 320);
  const __m512i high2 = lowOnly ? _mm512_setzero_si512() : _mm512_load_si512(planes + 384);
  const __m512i high3 = lowOnly ? _mm512_setzero_si512() : _mm512_load_si512(planes + 448);
  __m512i max = _mm512_setzero_si512();  // bytes when lowOnly, else code units
  // Lanes outside `mask` (the tail's) count as zero and are neither read nor written.
  const auto step = [&](__m512i bytes, __mmask64 mask, std::size_t at, auto lowOnlyTag) {
    const __mmask64 upperHalf = _mm512_movepi8_mask(bytes);
    const __mmask64 lowerHalf = _knot_mask64(upperHalf);
    const __m512i low = _mm512_maskz_mov_epi8(mask, LookUp(low0, low1, low2, low3, bytes, upperHalf, lowerHalf));
    if constexpr (kNarrow) _mm512_mask_storeu_epi8(out + at, mask, low);
    if constexpr (decltype(lowOnlyTag)::value) {
      max = _mm512_max_epu8(max, low);
    } else {
      const __m512i high =
          _mm512_maskz_mov_epi8(mask, LookUp(high0, high1, high2, high3, bytes, upperHalf, lowerHalf));
      max = _mm512_max_epu16(max, _mm512_max_epu16(_mm512_unpacklo_epi8(low, high), _mm512_unpackhi_epi8(low, high)));
    }
  };
  const auto run = [&](auto lowOnlyTag) {
    std::size_t i = 0;
    for (; length - i >= 64; i += 64) step(_mm512_loadu_si512(source + i), ~__mmask64{0}, i, lowOnlyTag);
    if (i < length) {
      const __mmask64 mask = (__mmask64{1} << (length - i)) - 1;
      step(_mm512_maskz_loadu_epi8(mask, source + i), mask, i, lowOnlyTag);
    }
  };
  if (lowOnly) {
    run(std::true_type{});
    // Bytes as the low halves of code units: the larger of each pair, then the largest unit.
    const __m512i pairs = _mm512_max_epu8(max, _mm512_srli_epi16(max, 8));
    return LargestUnit(_mm512_and_si512(pairs, _mm512_set1_epi16(0xFF)));
  }
  run(std::false_type{});
  return LargestUnit(max);
}

}  // namespace

char16_t MaxEntryAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept {
  return MaxAndNarrow<false>(table, source, length, nullptr);
}

char16_t NarrowAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                          std::uint8_t* out) noexcept {
  return MaxAndNarrow<true>(table, source, length, out);
}

}  // namespace Velmo::Version6::Kernels

VERSION6_END_TARGET()
#endif
