#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Conversion kernels: each turns `length` bytes into `length` code units through the
// byte-to-code-unit table, using the widest instructions it was built for. All kernels give
// the same result as the plain lookup loop, read only source[0, length) and write only
// out[0, length). Source and output must not overlap.
namespace Velmo::Version6::Kernels {

// The byte-to-code-unit table in the forms the kernels read: whole code units for scalar code,
// and the low and high byte of every code unit apart for the byte-shuffle instructions.
// Built once per table, so that short conversions do not pay for splitting it. Aligned to no
// more than operator new guarantees, so that holders allocate it the ordinary way.
struct KernelTable {
  // Plain arrays, so that the kernels built with other instruction sets call no library code.
  alignas(16) std::uint8_t lowBytes[256];
  alignas(16) std::uint8_t highBytes[256];
  std::array<char16_t, 256> codeUnits;

  // For kernels that look up 16 entries at a time: they start from zero-extension (low byte =
  // the byte, high byte = 0) and correct only the groups of 16 bytes (16g to 16g + 15) that
  // differ from it, which for a code page's ASCII half is usually none.
  alignas(16) std::uint8_t lowCorrections[256];  // lowBytes[b] ^ b
  std::uint16_t groupsWithLowCorrection;         // bit g: some low byte of group g differs
  std::uint16_t groupsWithHighByte;              // bit g: some code unit of group g is above 0xFF
};

KernelTable MakeKernelTable(const std::array<char16_t, 256>& codeUnits) noexcept;

using ConversionKernel = void (*)(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                                  char16_t* out);

struct KernelInfo {
  std::string_view name;  // "scalar", "avx2", "avx512vbmi"
  ConversionKernel convert;
};

// The kernels this build holds that this CPU can run, from plainest to fastest. "scalar" is
// always first.
std::vector<KernelInfo> SupportedKernels();

// The supported kernel of this name, or null when it is unknown or this CPU cannot run it.
const KernelInfo* FindSupportedKernel(std::string_view name);

// The kernel conversions use, chosen on first use: the one that the environment variable
// VERSION6_KERNEL names, when this CPU supports it; otherwise (variable unset, unknown or
// unsupported name) the fastest supported one.
const KernelInfo& SelectedKernel();

// The plain lookup loop; also finishes the tails of the other kernels.
void ConvertScalar(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;

#if defined(VERSION6_X86_KERNELS)
// Built with their own instruction-set flags; call them only where the CPU has those.
void ConvertAvx2(const KernelTable& table, const std::uint8_t* source, std::size_t length, char16_t* out) noexcept;
void ConvertAvx512Vbmi(const KernelTable& table, const std::uint8_t* source, std::size_t length,
                       char16_t* out) noexcept;
#endif

}  // namespace Velmo::Version6::Kernels
