// AVX-512 F, BW, VBMI and VBMI2 with POPCNT, on x86-64. Only this file's own functions use those
// instructions (see TargetFeatures.h).
#include "converter/kernels/ConversionKernel.h"
#include "converter/kernels/TargetFeatures.h"

#if defined(VERSION6_AVX512_KERNELS)
#include <immintrin.h>

VERSION6_BEGIN_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")

namespace Velmo::Version6::Kernels {
namespace {

// 64 source bytes give at most 192 UTF-8 bytes, stored as four 64-byte vectors of 16 sequences
// each: the last store starts at most 3 * 48 bytes in and writes 64.
constexpr long kMaxBlockWrite = 3 * 48 + 64;

// Looks up one 256-entry plane (four registers of 64 entries) for 64 bytes: vpermi2b finds the
// entry in the lower or upper 128 by the low seven bits, and bit 7 of the byte picks between them.
inline __m512i LookUp(const __m512i (&plane)[4], __m512i bytes, __mmask64 upperHalf) {
  return _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(plane[0], bytes, plane[1]),
                                _mm512_permutex2var_epi8(plane[2], bytes, plane[3]));
}

// Byte positions that lay the three planes out as one 4-byte slot per source byte (first,
// second, third, and a fourth byte never kept). firstSecond[h] interleaves the first (0-63) and
// second (64-127) bytes of source bytes 32h to 32h + 31; slots[q] then takes the pairs of
// source bytes 16q to 16q + 15 from firstSecond[q / 2] (0-63) and their third bytes (64-127).
struct SlotIndices {
  alignas(64) char firstSecond[2][64];
  alignas(64) char slots[4][64];
};

constexpr SlotIndices MakeSlotIndices() {
  SlotIndices indices{};
  for (int half = 0; half < 2; ++half) {
    for (int unit = 0; unit < 32; ++unit) {
      indices.firstSecond[half][2 * unit] = static_cast<char>(32 * half + unit);
      indices.firstSecond[half][2 * unit + 1] = static_cast<char>(64 + 32 * half + unit);
    }
  }
  for (int quarter = 0; quarter < 4; ++quarter) {
    for (int unit = 0; unit < 16; ++unit) {
      const int pair = 2 * (16 * (quarter % 2) + unit);
      char* slot = indices.slots[quarter] + 4 * unit;
      slot[0] = static_cast<char>(pair);
      slot[1] = static_cast<char>(pair + 1);
      slot[2] = static_cast<char>(64 + 16 * quarter + unit);
      slot[3] = slot[2];
    }
  }
  return indices;
}

constexpr SlotIndices kSlots = MakeSlotIndices();

// Per slot: the first byte is always kept, the fourth never; the second and third are kept
// when not zero (continuation bytes never are).
constexpr __mmask64 kFirstOfSlot = 0x1111111111111111;
constexpr __mmask64 kFourthOfSlot = 0x8888888888888888;

}  // namespace

void EncodeUtf8Avx512Vbmi2(const Utf8Planes& planes, const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                           char*& out, const char* outEnd) {
  if (sourceEnd - source < 64 || outEnd - out < kMaxBlockWrite) return;
  const auto loadPlane = [](const std::uint8_t* plane, __m512i (&registers)[4]) {
    for (int part = 0; part < 4; ++part) registers[part] = _mm512_loadu_si512(plane + 64 * part);
  };
  __m512i first[4], second[4], third[4];
  loadPlane(planes.first, first);
  loadPlane(planes.second, second);
  loadPlane(planes.third, third);
  const __m512i surrogateFirst = _mm512_set1_epi8(static_cast<char>(Utf8Planes::kSurrogateFirst));

  const std::uint8_t* in = source;
  char* to = out;
  while (sourceEnd - in >= 64 && outEnd - to >= kMaxBlockWrite) {
    const __m512i bytes = _mm512_loadu_si512(in);
    const __mmask64 upperHalf = _mm512_movepi8_mask(bytes);
    const __m512i firsts = LookUp(first, bytes, upperHalf);
    // A surrogate needs its neighbour: the caller's per-byte code takes the block.
    if (_mm512_cmpeq_epi8_mask(firsts, surrogateFirst) != 0) break;
    const __m512i seconds = LookUp(second, bytes, upperHalf);
    const __m512i thirds = LookUp(third, bytes, upperHalf);
    const __m512i firstSecond[2] = {
        _mm512_permutex2var_epi8(firsts, _mm512_load_si512(kSlots.firstSecond[0]), seconds),
        _mm512_permutex2var_epi8(firsts, _mm512_load_si512(kSlots.firstSecond[1]), seconds)};
    for (int quarter = 0; quarter < 4; ++quarter) {
      const __m512i slots =
          _mm512_permutex2var_epi8(firstSecond[quarter / 2], _mm512_load_si512(kSlots.slots[quarter]), thirds);
      const __mmask64 keep = _mm512_mask_test_epi8_mask(~kFourthOfSlot, slots, slots) | kFirstOfSlot;
      _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, slots));
      to += __builtin_popcountll(keep);
    }
    in += 64;
  }
  source = in;
  out = to;
}

}  // namespace Velmo::Version6::Kernels

VERSION6_END_TARGET()
#endif
