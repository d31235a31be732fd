// NEON, on little-endian AArch64, where every CPU has it.
#include "converter/kernels/ConversionKernel.h"

#if defined(VERSION6_NEON_KERNEL)
#include <cstring>

namespace Velmo::Version6::Kernels {
namespace {

constexpr std::size_t kBytesPerPass = 64;

// tbl and tbx look up 16 bytes at once in a table of 64 entries held in four registers: tbl gives
// 0 for an index of 64 or more, tbx leaves such a byte as it was. Each byte plane of the table
// (low bytes, high bytes) is four such quarters. XOR-ing the source bytes with 0x40, then 0xC0,
// then 0x40 again brings the bytes of the second, third and fourth quarter to 0-63 in turn and
// every other byte to 64 or more; the low and the high plane's lookups of a quarter share that
// index. A pass converts 64 bytes (v0-v3): it loads one quarter of both planes at a time
// (v16-v23), looks up the four blocks in it, and stores each block's low and high bytes (v4/v5,
// v6/v7, ...) interleaved, as little-endian code units, with st2. Per 64 bytes that is 32
// lookups, 12 XORs, 8 table loads, a load, 4 stores and 2 instructions of loop control: under one
// instruction per byte. The loop is written out in assembly because compilers move the lookups'
// results between registers for st2 and would take about 1.2 instructions per byte.
#define VERSION6_LOOK_UP(op, block, low, high) \
  op " v" #low ".16b, {v16.16b-v19.16b}, v" #block ".16b\n" op " v" #high ".16b, {v20.16b-v23.16b}, v" #block ".16b\n"
#define VERSION6_QUARTER(op, lowQuarter, highQuarter)                                                \
  "ld1 {v16.16b-v19.16b}, [%[" lowQuarter "]]\n"                                                    \
  "ld1 {v20.16b-v23.16b}, [%[" highQuarter "]]\n" VERSION6_LOOK_UP(op, 0, 4, 5)                    \
      VERSION6_LOOK_UP(op, 1, 6, 7) VERSION6_LOOK_UP(op, 2, 8, 9) VERSION6_LOOK_UP(op, 3, 10, 11)
#define VERSION6_FLIP(with)                                                                    \
  "eor v0.16b, v0.16b, " with ".16b\neor v1.16b, v1.16b, " with ".16b\neor v2.16b, v2.16b, " with \
  ".16b\neor v3.16b, v3.16b, " with ".16b\n"

// Converts `passes` runs of 64 bytes; `planes` is the low byte plane, followed by the high one.
void ConvertPasses(const std::uint8_t* planes, const std::uint8_t* source, std::size_t passes, char16_t* out) {
  asm volatile(
      "movi v30.16b, #0x40\n"
      "movi v31.16b, #0xc0\n"
      "1:\n"
      "ld1 {v0.16b-v3.16b}, [%[source]], #64\n"                                //
      VERSION6_QUARTER("tbl", "low0", "high0")                                  //
      VERSION6_FLIP("v30") VERSION6_QUARTER("tbx", "low1", "high1")             //
      VERSION6_FLIP("v31") VERSION6_QUARTER("tbx", "low2", "high2")             //
      VERSION6_FLIP("v30") VERSION6_QUARTER("tbx", "low3", "high3")             //
      "st2 {v4.16b, v5.16b}, [%[out]], #32\n"                                   //
      "st2 {v6.16b, v7.16b}, [%[out]], #32\n"                                   //
      "st2 {v8.16b, v9.16b}, [%[out]], #32\n"                                   //
      "st2 {v10.16b, v11.16b}, [%[out]], #32\n"                                 //
      "subs %[passes], %[passes], #1\n"                                         //
      "b.ne 1b\n"
      : [source] "+r"(source), [out] "+r"(out), [passes] "+r"(passes)
      : [low0] "r"(planes), [low1] "r"(planes + 64), [low2] "r"(planes + 128), [low3] "r"(planes + 192),
        [high0] "r"(planes + 256), [high1] "r"(planes + 320), [high2] "r"(planes + 384), [high3] "r"(planes + 448)
      : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v16", "v17", "v18", "v19", "v20",
        "v21", "v22", "v23", "v30", "v31", "cc", "memory");
}

#undef VERSION6_LOOK_UP
#undef VERSION6_QUARTER
#undef VERSION6_FLIP

}  // namespace

void ConvertNeon(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept {
  const std::uint8_t* planes = table.planeStorage + table.planeOffset;
  if (length < 16) {
    ConvertScalar(table, source, length, out);
  } else if (length < kBytesPerPass) {
    // One pass through buffers of a pass's size.
    std::uint8_t bytes[kBytesPerPass] = {};
    char16_t units[kBytesPerPass];
    std::memcpy(bytes, source, length);
    ConvertPasses(planes, bytes, 1, units);
    std::memcpy(out, units, length * sizeof(char16_t));
  } else {
    ConvertPasses(planes, source, length / kBytesPerPass, out);
    // The last pass ends at the end of the buffers and overlaps bytes already converted, which
    // it writes again with the same code units.
    if (length % kBytesPerPass != 0) {
      ConvertPasses(planes, source + length - kBytesPerPass, 1, out + length - kBytesPerPass);
    }
  }
}

}  // namespace Velmo::Version6::Kernels
#endif
