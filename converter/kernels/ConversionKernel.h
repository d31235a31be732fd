#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The kernels a build holds follow what the compiler targets, as its predefined macros say:
// AVX2 on x86 (32 and 64 bits), AVX-512 BW and AVX-512 VBMI on x86-64, all chosen at run time
// by what the CPU has (GCC and Clang: their target attributes and CPU checks); NEON on
// little-endian AArch64, where it is always present (GCC and Clang: its loop is in their inline
// assembly). Every target also has the plain loop.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#  define VERSION6_X86_KERNELS 1
#  if defined(__x86_64__)
#    define VERSION6_AVX512_KERNELS 1
#  endif
#endif
#if defined(__aarch64__) && !defined(__AARCH64EB__) && defined(__GNUC__)
#  define VERSION6_NEON_KERNEL 1
#endif

// Conversion kernels: each turns `length` bytes into `length` code units through the
// byte-to-code-unit table, using the widest instructions it was built for. All kernels give
// the same result as the plain lookup loop, read only source[0, length) and write only
// out[0, length). Source and output must not overlap.
namespace Velmo::Version6::Kernels {

// The byte-to-code-unit table in the forms the kernels read: whole code units for scalar code,
// and the low and high byte of every code unit apart for the byte-shuffle instructions.
// Built once per table, so that short conversions do not pay for splitting it.
struct KernelTable {
  KernelTable() noexcept;
  // Copies place the byte planes anew, at the cache line boundary inside their own storage.
  KernelTable(const KernelTable& other) noexcept;
  KernelTable& operator=(const KernelTable& other) noexcept;

  // Plain arrays, so that the kernels built with other instruction sets call no library code.
  // The low byte of every code unit (256 bytes), then the high bytes (256), start at
  // planeStorage + planeOffset, the first cache line boundary inside planeStorage: 64-byte loads
  // of the planes then touch one line each, which saves short conversions (records) a good part
  // of their time. The table itself is aligned to no more than operator new guarantees (16 bytes,
  // or 8 on some 32-bit targets), so that holders allocate it the ordinary way.
  static constexpr std::size_t kAlignment =
      __STDCPP_DEFAULT_NEW_ALIGNMENT__ < 16 ? __STDCPP_DEFAULT_NEW_ALIGNMENT__ : 16;
  static constexpr std::size_t kPlaneBytes = 512;
  alignas(kAlignment) std::uint8_t planeStorage[kPlaneBytes + 64 - kAlignment]{};
  std::uint8_t planeOffset;
  char16_t codeUnits[256]{};
  // Whether every code unit lies below 256 (the high byte plane is all zero): narrowing and the
  // largest entry then need the low bytes only.
  bool highBytesAllZero = true;

  // For kernels that look up 16 entries at a time by the low four bits of each byte (vpshufb):
  // the differences from zero-extension (low byte = the byte, high byte = 0) in telescoped form.
  // Step k of a half (half 0: bytes 0-127, half 1: bytes 128-255; k = 0 to 7) holds row r = 7 - k
  // of that half XOR row r + 1 (row 8 counting as zero), where row r is the 16 differences of the
  // bytes 16 * r to 16 * r + 15 of the half. XOR-ing steps 0 to 7 - r of a half gives row r back,
  // so a kernel that looks up every step k only for the bytes of rows 0 to 7 - k and XORs the
  // results gets each byte's difference. Steps that are all zero (a row equal to the next one,
  // such as the identical rows of an ASCII half) need no lookup and are left out.
  struct ShuffleStep {
    std::uint8_t rowOffset[16];    // 16 * k in every byte: added with saturation to the bytes of
                                   // the half, it leaves bit 7 clear exactly for rows 0 to 7 - k
    std::uint8_t lowEntries[16];   // from the low byte of b's code unit ^ b
    std::uint8_t highEntries[16];  // from the high byte of b's code unit
  };
  // The steps in use, in the order kernels apply them: grouped by half (lower first) and, within
  // a half, by the planes that need them: both, the low bytes only, the high bytes only.
  // stepGroupEnds holds where each of these six groups ends in shuffleSteps.
  alignas(kAlignment) ShuffleStep shuffleSteps[16]{};
  std::uint8_t stepGroupEnds[6]{};

  // For kernels that look up the upper half of the table only: the bytes 0-127 whose code unit
  // is not the byte itself (a mapping file's few changes to ASCII), when there are at most
  // kMaxLowerExceptions; else lowerExceptionCount is kManyLowerExceptions.
  static constexpr std::uint8_t kMaxLowerExceptions = 4;
  static constexpr std::uint8_t kManyLowerExceptions = 0xFF;
  std::uint8_t lowerExceptionCount = 0;
  std::uint8_t lowerExceptionBytes[kMaxLowerExceptions]{};
};

KernelTable MakeKernelTable(const std::array<char16_t, 256>& codeUnits) noexcept;

using ConversionKernel = void (*)(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                                  char16_t* out);

// The largest code unit the table gives the bytes of source[0, length): the largest entry
// among the bytes present (0 when length is 0). Reads only source[0, length).
using MaxEntryKernel = char16_t (*)(const KernelTable& table, const std::uint8_t* source, std::size_t length);

// The low byte of every byte's code unit into out[0, length), for results whose code units all
// lie below 256 (the Latin-1 kind of string), and in the same pass the largest code unit, as
// MaxEntryKernel gives it: the bytes written are the code units exactly when it is below 256.
// Writes only out[0, length).
using NarrowKernel = char16_t (*)(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                                  std::uint8_t* out);

// The UTF-8 sequence of every byte's code unit split into byte planes, for encoders that look up
// many bytes at once: first[b], second[b] and third[b] are the bytes of b's sequence, zero past
// its end. For a surrogate code unit, which needs its neighbour, first[b] is kSurrogateFirst,
// a byte no UTF-8 sequence starts with.
struct Utf8Planes {
  static constexpr std::uint8_t kSurrogateFirst = 0xFF;
  std::uint8_t first[256]{};
  std::uint8_t second[256]{};
  std::uint8_t third[256]{};
};

// Encodes [source, sourceEnd) to UTF-8 at `out` in whole blocks, for as long as a block holds no
// surrogate and [out, outEnd) has room for the longest result a block can have; moves `source`
// and `out` past what it has done and leaves the rest (surrogates, tails) to the caller.
// Writes nothing outside [out, outEnd).
using Utf8BlockEncoder = void (*)(const Utf8Planes& planes, const std::uint8_t*& source,
                                  const std::uint8_t* sourceEnd, char*& out, const char* outEnd);

struct KernelInfo {
  std::string_view name;  // "scalar", "avx2", "avx512bw", "avx512vbmi", "neon"
  ConversionKernel convert;
  MaxEntryKernel maxEntry;
  NarrowKernel narrow;
  // The UTF-8 block encoder that goes with this kernel's instruction set; null when it has none
  // (the plain per-byte encoder does all then).
  Utf8BlockEncoder encodeUtf8 = nullptr;
};

// A kernel this build holds, and the CPU features this CPU lacks to run it (empty: it runs it).
struct BuiltKernel {
  KernelInfo kernel;
  std::string lacking;
};

// Every kernel this build holds, from plainest to fastest. "scalar" is always first and runs on
// every CPU.
std::vector<BuiltKernel> BuiltKernels();

// The kernels this build holds that this CPU can run, from plainest to fastest. "scalar" is
// always first.
std::vector<KernelInfo> SupportedKernels();

// The supported kernel of this name, or null when it is unknown or this CPU cannot run it.
const KernelInfo* FindSupportedKernel(std::string_view name);

// The kernel that a request for `requested` gets: the supported kernel of that name; the fastest
// supported one when `requested` is null, unknown or not supported by this CPU.
const KernelInfo& ChooseKernel(const char* requested);

// The kernel conversions use: the one ChooseKernel gives the environment variable
// VERSION6_KERNEL, read on first use.
const KernelInfo& SelectedKernel();

// For the tests, which run every test of conversions once per kernel in one process: converters
// set up from now on use `kernel` (a supported one) instead, until this is called with null.
void ForceKernelForTesting(const KernelInfo* kernel) noexcept;

// The plain lookup loops. ConvertScalar also takes the inputs shorter than a vector (records) in
// the AVX2 and NEON kernels: it has no set-up. (The AVX-512 kernels take them in one masked step.)
void ConvertScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;
char16_t MaxEntryScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept;
char16_t NarrowScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                      std::uint8_t* out) noexcept;

// MaxEntry and Narrow for kernels that have no form of their own: their conversion, chunk by
// chunk into a buffer that stays in the first-level cache, and a loop over the code units;
// records through the plain loops. (The AVX-512 forms take records in one masked step.)
template <ConversionKernel kConvert>
char16_t MaxEntryInChunks(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept;
template <ConversionKernel kConvert>
char16_t NarrowInChunks(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                        std::uint8_t* out) noexcept;

// Built for their own instruction set extensions; call them only where the CPU has those.
#if defined(VERSION6_X86_KERNELS)
void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;
#endif
#if defined(VERSION6_AVX512_KERNELS)
void ConvertAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;
char16_t MaxEntryAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept;
char16_t NarrowAvx512Bw(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                        std::uint8_t* out) noexcept;
void ConvertAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                       char16_t* out) noexcept;
char16_t MaxEntryAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length) noexcept;
char16_t NarrowAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                          std::uint8_t* out) noexcept;
// Also needs AVX-512 VBMI2 (byte compression).
void EncodeUtf8Avx512Vbmi2(const Utf8Planes& planes, const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                           char*& out, const char* outEnd);
#endif
#if defined(VERSION6_NEON_KERNEL)
void ConvertNeon(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;
#endif

}  // namespace Velmo::Version6::Kernels
