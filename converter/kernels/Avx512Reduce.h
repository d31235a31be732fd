#pragma once

// Reductions the AVX-512 kernels share. Include it after VERSION6_BEGIN_TARGET, with
// <immintrin.h> before: each kernel file gets its own copy (internal linkage), built for its own
// instruction set.
namespace Velmo::Version6::Kernels {
namespace {

// The largest of the 32 code units in `units`.
inline char16_t LargestUnit(__m512i units) {
  // Through memory: GCC's headers build the register extracts from uninitialised registers,
  // which its warnings then flag.
  alignas(64) char16_t lanes[32];
  _mm512_store_si512(lanes, units);
  const auto lane = [&lanes](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8 * i)); };
  const __m128i largest = _mm_max_epu16(_mm_max_epu16(lane(0), lane(1)), _mm_max_epu16(lane(2), lane(3)));
  // phminposuw finds the smallest unit: that of the complements is the complement of the largest.
  return static_cast<char16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(largest, _mm_set1_epi16(-1)))));
}

}  // namespace
}  // namespace Velmo::Version6::Kernels
