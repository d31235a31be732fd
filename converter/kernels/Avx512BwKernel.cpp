// AVX-512 F and BW, on x86-64 (Skylake-SP and later Intel server CPUs, which lack VBMI's byte
// permutes). Only this file's own functions use those instructions (see TargetFeatures.h).
#include "converter/kernels/ConversionKernel.h"
#include "converter/kernels/TargetFeatures.h"

#if defined(VERSION6_AVX512_KERNELS)
#include <immintrin.h>

VERSION6_BEGIN_TARGET("avx512f,avx512bw")

#include "converter/kernels/Avx512Reduce.h"

namespace Velmo::Version6::Kernels {
namespace {

// The 256 code units in eight registers of 32. vpermi2w looks up 64 of them at once by the low
// six bits of each 16-bit index, and with a mask it leaves the other lanes as they were: each
// quarter's lookup (picked by bits 6 and 7 of the byte) runs on the lanes of that quarter, one
// after the other on the same register, which starts out as the bytes zero-extended. Where the
// lower half of the table is zero-extension but for a few bytes (as in most code pages with
// their mapping file: ASCII, and perhaps a control code given a symbol), bytes 0-127 keep that
// value, those few put right by a compare each, and only the upper half is looked up: the
// permutes are the costliest part, and this halves them.
struct WordTable {
  __m512i quarter[4][2];
  __m512i exceptionBytes[KernelTable::kMaxLowerExceptions];
  __m512i exceptionUnits[KernelTable::kMaxLowerExceptions];
};

inline WordTable LoadWordTable(const KernelTable& table) {
  WordTable words;
  for (int q = 0; q < 4; ++q) {
    for (int half = 0; half < 2; ++half) {
      words.quarter[q][half] = _mm512_loadu_si512(table.codeUnits + 64 * q + 32 * half);
    }
  }
  const int exceptions =
      table.lowerExceptionCount == KernelTable::kManyLowerExceptions ? 0 : table.lowerExceptionCount;
  for (int e = 0; e < exceptions; ++e) {
    const std::uint8_t byte = table.lowerExceptionBytes[e];
    words.exceptionBytes[e] = _mm512_set1_epi16(byte);
    words.exceptionUnits[e] = _mm512_set1_epi16(static_cast<short>(table.codeUnits[byte]));
  }
  return words;
}

// The code units of 32 bytes, zero-extended to 16 bits in `index`. kExceptions: how many bytes
// of the lower half differ from zero-extension, or -1 to look the lower half up.
template <int kExceptions>
[[gnu::always_inline]] inline __m512i LookUp32(const WordTable& words, __m512i index) {
  const __m512i quarterBits = _mm512_and_si512(index, _mm512_set1_epi16(0xC0));
  const auto inQuarter = [&](int q) {
    return _mm512_cmpeq_epi16_mask(quarterBits, _mm512_set1_epi16(static_cast<short>(q << 6)));
  };
  const auto lookUpQuarter = [&](int q, __m512i units) {
    return _mm512_mask2_permutex2var_epi16(words.quarter[q][0], units, inQuarter(q), words.quarter[q][1]);
  };
  // A lane outside the quarter keeps its value, which is still the byte for lanes of the
  // quarters not yet looked up.
  __m512i units = lookUpQuarter(3, lookUpQuarter(2, index));
  if constexpr (kExceptions < 0) units = lookUpQuarter(1, lookUpQuarter(0, units));
  for (int e = 0; e < kExceptions; ++e) {
    units = _mm512_mask_mov_epi16(units, _mm512_cmpeq_epi16_mask(index, words.exceptionBytes[e]),
                                  words.exceptionUnits[e]);
  }
  return units;
}

inline __m512i Load32(const std::uint8_t* source) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)));
}

// The last `rest` (< 32) bytes: lanes outside the mask are neither read nor written.
inline __mmask32 TailMask(std::size_t rest) { return static_cast<__mmask32>((std::uint64_t{1} << rest) - 1); }

inline __m512i LoadTail(const std::uint8_t* source, __mmask32 mask) {
  return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(mask, source)));
}

// Runs `sink(units, mask, offset)` on the code units of every 32 bytes; mask is all ones but
// for the tail.
template <int kExceptions, typename Sink>
[[gnu::always_inline]] inline void ForEach32(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                                             Sink sink) {
  const WordTable words = LoadWordTable(table);
  std::size_t i = 0;
  // Two blocks per step, so that their lookups overlap.
  for (; length - i >= 64; i += 64) {
    const __m512i first = LookUp32<kExceptions>(words, Load32(source + i));
    const __m512i second = LookUp32<kExceptions>(words, Load32(source + i + 32));
    sink(first, ~__mmask32{0}, i);
    sink(second, ~__mmask32{0}, i + 32);
  }
  if (length - i >= 32) {
    sink(LookUp32<kExceptions>(words, Load32(source + i)), ~__mmask32{0}, i);
    i += 32;
  }
  if (i < length) {
    const __mmask32 mask = TailMask(length - i);
    sink(LookUp32<kExceptions>(words, LoadTail(source + i, mask)), mask, i);
  }
}

// Calls run.template operator()<kExceptions>() for the table's lower half.
template <typename Run>
[[gnu::always_inline]] inline auto WithLowerHalf(const KernelTable& table, Run run) {
  switch (table.lowerExceptionCount) {
    case 0: return run.template operator()<0>();
    case 1: return run.template operator()<1>();
    case 2: return run.template operator()<2>();
    case 3: return run.template operator()<3>();
    case 4: return run.template operator()<4>();
    default: return run.template operator()<-1>();
  }
}
static_assert(KernelTable::kMaxLowerExceptions == 4, "WithLowerHalf has a case for every count");

template <int kExceptions>
void Convert(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) {
  ForEach32<kExceptions>(table, source, length, [out](__m512i units, __mmask32 mask, std::size_t at) {
    _mm512_mask_storeu_epi16(out + at, mask, units);
  });
}

// The largest code unit, and with kNarrow the low byte of each into out.
template <int kExceptions, bool kNarrow>
char16_t MaxAndNarrow(const KernelTable& table, const std::uint8_t* source, std::size_t length, std::uint8_t* out) {
  __m512i max = _mm512_setzero_si512();
  ForEach32<kExceptions>(table, source, length, [&](__m512i units, __mmask32 mask, std::size_t at) {
    max = _mm512_mask_max_epu16(max, mask, max, units);
    if constexpr (kNarrow) {
      if (mask == ~__mmask32{0}) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm512_cvtepi16_epi8(units));
      } else {
        _mm512_mask_cvtepi16_storeu_epi8(out + at, mask, units);
      }
    }
  });
  return LargestUnit(max);
}

}  // namespace

void ConvertAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                     char16_t* out) noexcept {
  WithLowerHalf(table, [&]<int kExceptions>() { Convert<kExceptions>(table, source, length, out); });
}

char16_t MaxEntryAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept {
  return WithLowerHalf(
      table, [&]<int kExceptions>() { return MaxAndNarrow<kExceptions, false>(table, source, length, nullptr); });
}

char16_t NarrowAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                        std::uint8_t* out) noexcept {
  return WithLowerHalf(
      table, [&]<int kExceptions>() { return MaxAndNarrow<kExceptions, true>(table, source, length, out); });
}

}  // namespace Velmo::Version6::Kernels

VERSION6_END_TARGET()
#endif
