#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {

namespace {

// The names of the features the CPU lacks among `features` (name, present), joined by ", ".
[[maybe_unused]] std::string Lacking(std::initializer_list<std::pair<const char*, bool>> features) {
  std::string lacking;
  for (const auto& [name, present] : features) {
    if (!present) lacking += (lacking.empty() ? "" : ", ") + std::string(name);
  }
  return lacking;
}

}  // namespace

std::vector<BuiltKernel> BuiltKernels() {
  std::vector<BuiltKernel> kernels{{{"scalar", &ConvertScalar, &MaxEntryScalar, &NarrowScalar}, ""}};
#if defined(VERSION6_X86_KERNELS)
  __builtin_cpu_init();  // needed when this runs before the static constructors have
  kernels.push_back({{"avx2", &ConvertAvx2, &MaxEntryInChunks<&ConvertAvx2>, &NarrowInChunks<&ConvertAvx2>},
                     Lacking({{"avx2", __builtin_cpu_supports("avx2")},
                              {"bmi", __builtin_cpu_supports("bmi")},
                              {"popcnt", __builtin_cpu_supports("popcnt")}})});
#endif
#if defined(VERSION6_AVX512_KERNELS)
  const bool avx512f = __builtin_cpu_supports("avx512f");
  const bool avx512bw = __builtin_cpu_supports("avx512bw");
  kernels.push_back({{"avx512bw", &ConvertAvx512Bw, &MaxEntryAvx512Bw, &NarrowAvx512Bw},
                     Lacking({{"avx512f", avx512f}, {"avx512bw", avx512bw}})});
  KernelInfo avx512vbmi{"avx512vbmi", &ConvertAvx512Vbmi, &MaxEntryAvx512Vbmi, &NarrowAvx512Vbmi};
  // Its UTF-8 block encoder needs VBMI2 as well; without it the per-byte encoder does all.
  if (__builtin_cpu_supports("avx512vbmi2")) avx512vbmi.encodeUtf8 = &EncodeUtf8Avx512Vbmi2;
  kernels.push_back({avx512vbmi, Lacking({{"avx512f", avx512f},
                                          {"avx512bw", avx512bw},
                                          {"avx512vbmi", __builtin_cpu_supports("avx512vbmi")}})});
#endif
#if defined(VERSION6_NEON_KERNEL)
  kernels.push_back({{"neon", &ConvertNeon, &MaxEntryInChunks<&ConvertNeon>, &NarrowInChunks<&ConvertNeon>}, ""});
#endif
  return kernels;
}

std::vector<KernelInfo> SupportedKernels() {
  std::vector<KernelInfo> supported;
  for (const BuiltKernel& built : BuiltKernels()) {
    if (built.lacking.empty()) supported.push_back(built.kernel);
  }
  return supported;
}

namespace {

// Asked of the CPU once.
const std::vector<KernelInfo>& SupportedKernelsOnce() {
  static const std::vector<KernelInfo> supported = SupportedKernels();
  return supported;
}

std::atomic<const KernelInfo*> forcedForTesting{nullptr};

}  // namespace

const KernelInfo* FindSupportedKernel(std::string_view name) {
  for (const KernelInfo& kernel : SupportedKernelsOnce()) {
    if (kernel.name == name) return &kernel;
  }
  return nullptr;
}

const KernelInfo& ChooseKernel(const char* requested) {
  const KernelInfo* kernel = requested != nullptr ? FindSupportedKernel(requested) : nullptr;
  return kernel != nullptr ? *kernel : SupportedKernelsOnce().back();
}

const KernelInfo& SelectedKernel() {
  if (const KernelInfo* forced = forcedForTesting.load(std::memory_order_relaxed)) return *forced;
  static const KernelInfo& selected = ChooseKernel(std::getenv("VERSION6_KERNEL"));
  return selected;
}

void ForceKernelForTesting(const KernelInfo* kernel) noexcept {
  forcedForTesting.store(kernel, std::memory_order_relaxed);
}

}  // namespace Velmo::Version6::Kernels
