#include <cstdlib>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Kernels {

std::vector<KernelInfo> SupportedKernels() {
  std::vector<KernelInfo> kernels{{"scalar", &ConvertScalar, &MaxEntryScalar, &NarrowScalar}};
#if defined(VERSION6_X86_KERNELS)
  __builtin_cpu_init();  // needed when this runs before the static constructors have
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt")) {
    kernels.push_back({"avx2", &ConvertAvx2, &MaxEntryInChunks<&ConvertAvx2>, &NarrowInChunks<&ConvertAvx2>});
  }
#endif
#if defined(VERSION6_AVX512_KERNELS)
  const bool avx512bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  if (avx512bw) kernels.push_back({"avx512bw", &ConvertAvx512Bw, &MaxEntryAvx512Bw, &NarrowAvx512Bw});
  if (avx512bw && __builtin_cpu_supports("avx512vbmi")) {
    KernelInfo avx512{"avx512vbmi", &ConvertAvx512Vbmi, &MaxEntryAvx512Vbmi, &NarrowAvx512Vbmi};
    if (__builtin_cpu_supports("avx512vbmi2")) avx512.encodeUtf8 = &EncodeUtf8Avx512Vbmi2;
    kernels.push_back(avx512);
  }
#endif
#if defined(VERSION6_NEON_KERNEL)
  kernels.push_back({"neon", &ConvertNeon, &MaxEntryInChunks<&ConvertNeon>, &NarrowInChunks<&ConvertNeon>});
#endif
  return kernels;
}

namespace {

// Asked of the CPU once.
const std::vector<KernelInfo>& SupportedKernelsOnce() {
  static const std::vector<KernelInfo> supported = SupportedKernels();
  return supported;
}

}  // namespace

const KernelInfo* FindSupportedKernel(std::string_view name) {
  for (const KernelInfo& kernel : SupportedKernelsOnce()) {
    if (kernel.name == name) return &kernel;
  }
  return nullptr;
}

const KernelInfo& SelectedKernel() {
  static const KernelInfo selected = [] {
    const char* forced = std::getenv("VERSION6_KERNEL");
    const KernelInfo* kernel = forced != nullptr ? FindSupportedKernel(forced) : nullptr;
    return kernel != nullptr ? *kernel : SupportedKernelsOnce().back();
  }();
  return selected;
}

}  // namespace Velmo::Version6::Kernels
