// Built with -mavx2. Only this file's own functions may use AVX2, so it includes nothing that
// could leave shared inline code compiled with those instructions.
#include <immintrin.h>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {
namespace {

// vpshufb looks up 16 entries per 128-bit lane by the low four bits of each index byte and gives
// 0 where the index byte has bit 7 set. A 256-entry lookup therefore runs over the groups of 16
// table entries: for group g, x ^ (16 * g) lies in 0..15 exactly for the bytes of that group,
// and a saturating add of 0x70 keeps those below 0x80 (same low four bits) while every other
// byte reaches 0x80 or more and looks up 0. Starting from zero-extension, only the groups whose
// entries differ from it are looked up, and their corrections XOR-ed in. Each pass over the
// groups serves kBlocks blocks of 32 bytes, which spreads the cost of choosing the groups; the
// scalar loop does the rest (for short records it is as fast).
constexpr int kBlocks = 2;
constexpr std::size_t kStep = 32 * kBlocks;

// 16 * g in every byte, for each group g.
struct GroupBases {
  alignas(32) char base[16][32];
};

constexpr GroupBases MakeGroupBases() {
  GroupBases bases{};
  for (int group = 0; group < 16; ++group) {
    for (char& b : bases.base[group]) b = static_cast<char>(group * 16);
  }
  return bases;
}

constexpr GroupBases kGroupBases = MakeGroupBases();

inline __m256i Entries(const std::uint8_t* entries, int group) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries + group * 16)));
}

// The low and the high bytes of the code units of kBlocks blocks of 32 bytes.
inline void LookUp(const KernelTable& table, const __m256i (&bytes)[kBlocks], __m256i (&low)[kBlocks],
                   __m256i (&high)[kBlocks]) {
  const __m256i keepGroup = _mm256_set1_epi8(0x70);
  for (int block = 0; block < kBlocks; ++block) {
    low[block] = bytes[block];
    high[block] = _mm256_setzero_si256();
  }
  const unsigned lowGroups = table.groupsWithLowCorrection;
  const unsigned highGroups = table.groupsWithHighByte;
  for (unsigned groups = lowGroups | highGroups; groups != 0; groups &= groups - 1) {
    const int group = __builtin_ctz(groups);
    const __m256i base = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupBases.base[group]));
    __m256i index[kBlocks];
    for (int block = 0; block < kBlocks; ++block) {
      index[block] = _mm256_adds_epu8(_mm256_xor_si256(bytes[block], base), keepGroup);
    }
    if ((lowGroups >> group) & 1) {
      const __m256i entries = Entries(table.lowCorrections, group);
      for (int block = 0; block < kBlocks; ++block) {
        low[block] = _mm256_xor_si256(low[block], _mm256_shuffle_epi8(entries, index[block]));
      }
    }
    if ((highGroups >> group) & 1) {
      const __m256i entries = Entries(table.highBytes, group);
      for (int block = 0; block < kBlocks; ++block) {
        high[block] = _mm256_xor_si256(high[block], _mm256_shuffle_epi8(entries, index[block]));
      }
    }
  }
}

}  // namespace

void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  std::size_t i = 0;
  for (; length - i >= kStep; i += kStep) {
    __m256i bytes[kBlocks];
    __m256i low[kBlocks];
    __m256i high[kBlocks];
    for (int block = 0; block < kBlocks; ++block) {
      bytes[block] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 32 * block));
    }
    LookUp(table, bytes, low, high);
    for (int block = 0; block < kBlocks; ++block) {
      // The unpacks pair low and high bytes within each 128-bit lane; the permutes restore order.
      const __m256i first = _mm256_unpacklo_epi8(low[block], high[block]);   // units 0-7, 16-23
      const __m256i second = _mm256_unpackhi_epi8(low[block], high[block]);  // units 8-15, 24-31
      char16_t* to = out + i + 32 * block;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(first, second, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), _mm256_permute2x128_si256(first, second, 0x31));
    }
  }
  ConvertScalar(table, source + i, length - i, out + i);
}

}  // namespace Velmo::Version6::Kernels
