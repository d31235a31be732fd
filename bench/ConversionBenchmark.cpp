// Measures, in one run and on the same inputs, the conversion kernels and the public output
// forms against ICU, glibc iconv and plain zero-extension of bytes to 16 bits (the memory limit),
// and prints a summary with the ratios. Run: make bench.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "BenchInputs.h"
#include "SummaryReporter.h"
#include "converter/ByteToCodePoints.h"
#include "converter/kernels/ConversionKernel.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6::Bench {
namespace {

constexpr std::size_t kRecordSize = 24;
constexpr std::size_t kMaxInput = std::size_t{64} << 20;

using ZeroExtension = void (*)(const std::uint8_t* source, std::size_t length, char16_t* out);

void ZeroExtendPlain(const std::uint8_t* source, std::size_t length, char16_t* out) {
  for (std::size_t i = 0; i < length; ++i) out[i] = source[i];
}

#if defined(__x86_64__)
__attribute__((target("avx512bw"))) void ZeroExtendAvx512(const std::uint8_t* source, std::size_t length,
                                                          char16_t* out) {
  std::size_t i = 0;
  for (; length - i >= 32; i += 32) {
    _mm512_storeu_si512(out + i, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i))));
  }
  ZeroExtendPlain(source + i, length - i, out + i);
}

__attribute__((target("avx2"))) void ZeroExtendAvx2(const std::uint8_t* source, std::size_t length, char16_t* out) {
  std::size_t i = 0;
  for (; length - i >= 16; i += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i))));
  }
  ZeroExtendPlain(source + i, length - i, out + i);
}
#endif

// Zero-extension with the widest vectors this CPU has.
ZeroExtension BestZeroExtension() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512bw")) return &ZeroExtendAvx512;
  if (__builtin_cpu_supports("avx2")) return &ZeroExtendAvx2;
#endif
  return &ZeroExtendPlain;
}

// Everything the measured methods share: the converter, the competitors, output buffers large
// enough for the largest input (touched once, so that no method pays for page faults).
struct Setup {
  Version6ToWideCharConverter converter;
  Kernels::KernelTable kernelTable{};
  std::vector<Kernels::KernelInfo> kernels = Kernels::SupportedKernels();
  std::vector<ByteToCodePoints> codePoints;  // one per kernel
  UConverter* icu = nullptr;
  iconv_t iconvCp850 = reinterpret_cast<iconv_t>(-1);
  std::vector<char16_t> out16 = std::vector<char16_t>(kMaxInput, u'\0');
  std::vector<char> out8 = std::vector<char>(kMaxInput * Version6ToWideCharConverter::kMaxUtf8BytesPerByte, '\0');
  std::u16string reused16;
  std::string reused8;

  bool Open() {
    if (!converter.Init(VERSION6_SAMPLE_DIR, "de", 850)) {
      std::fprintf(stderr, "Init failed: %s\n", converter.LastInitReport().Message().c_str());
      return false;
    }
    std::array<char16_t, 256> table{};
    converter.GetByteToCodeUnitTable(table);
    kernelTable = Kernels::MakeKernelTable(table);
    for (const Kernels::KernelInfo& kernel : kernels) codePoints.emplace_back(kernelTable, kernel);

    UErrorCode status = U_ZERO_ERROR;
    icu = ucnv_open("ibm-850", &status);
    iconvCp850 = iconv_open("UTF-16LE", "CP850");
    return U_SUCCESS(status) && iconvCp850 != reinterpret_cast<iconv_t>(-1);
  }
};

Setup setup;
std::vector<Case> cases;

// Registers `convert(source, length)` for an input: whole buffers of `size` bytes, or 24-byte
// records taken in turn from the first 64 KiB when `size` is 0.
template <class Convert>
void Register(const std::string& inputName, const std::vector<std::uint8_t>& input, std::size_t size,
              const std::string& sizeName, const std::string& method, Convert convert) {
  const std::size_t bytesPerIteration = size > 0 ? size : kRecordSize;
  cases.push_back({inputName, sizeName, method, bytesPerIteration});
  const std::uint8_t* source = input.data();
  benchmark::RegisterBenchmark(cases.back().Name().c_str(), [=](benchmark::State& state) {
    const std::size_t records = (std::size_t{64} << 10) / kRecordSize;
    std::size_t record = 0;
    convert(source, bytesPerIteration);  // warms up the caches and grows reused strings once
    for (auto _ : state) {
      if (size > 0) {
        convert(source, size);
      } else {
        convert(source + record * kRecordSize, kRecordSize);
        record = record + 1 == records ? 0 : record + 1;
      }
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
  })->Unit(benchmark::kNanosecond);
}

void RegisterInput(const std::string& inputName, const std::vector<std::uint8_t>& input, std::size_t size,
                   const std::string& sizeName) {
  Setup& s = setup;
  const auto add = [&](const std::string& method, auto convert) {
    Register(inputName, input, size, sizeName, method, convert);
  };
  add(kLimitMethod, [zeroExtend = BestZeroExtension()](const std::uint8_t* source, std::size_t length) {
    zeroExtend(source, length, setup.out16.data());
  });
  for (const Kernels::KernelInfo& kernel : Kernels::SupportedKernels()) {
    add("kernel " + std::string(kernel.name), [convert = kernel.convert](const std::uint8_t* source, std::size_t length) {
      convert(setup.kernelTable, source, length, setup.out16.data());
    });
  }
  add("Convert(span, span)", [&s](const std::uint8_t* source, std::size_t length) {
    s.converter.Convert({source, length}, std::span<char16_t>(s.out16.data(), length));
  });
  add("Convert(u16string), one reused", [&s](const std::uint8_t* source, std::size_t length) {
    s.converter.Convert({source, length}, s.reused16);
  });
  add("Convert(u16string), new each call", [&s](const std::uint8_t* source, std::size_t length) {
    std::u16string converted;
    s.converter.Convert({source, length}, converted);
    benchmark::DoNotOptimize(converted.data());
  });
  add(kIcuMethod, [&s](const std::uint8_t* source, std::size_t length) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUChars(s.icu, reinterpret_cast<UChar*>(s.out16.data()), static_cast<std::int32_t>(s.out16.size()),
                  reinterpret_cast<const char*>(source), static_cast<std::int32_t>(length), &status);
  });
  add("glibc iconv", [&s](const std::uint8_t* source, std::size_t length) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(source));
    std::size_t inLeft = length;
    char* out = reinterpret_cast<char*>(s.out16.data());
    std::size_t outLeft = s.out16.size() * sizeof(char16_t);
    iconv(s.iconvCp850, &in, &inLeft, &out, &outLeft);
  });
  add(kCodePointLimitMethod, [&s](const std::uint8_t* source, std::size_t length) {
    std::memcpy(s.out8.data(), source, length);
  });
  for (const ByteToCodePoints& codePoints : s.codePoints) {
    add(std::string(kCodePointPrefix) + " kernel " + std::string(codePoints.KernelName()),
        [&codePoints, &s](const std::uint8_t* source, std::size_t length) {
          // As Python's decode does: one byte per character, finding the largest code point in the
          // same pass; a text that needs more goes again with two bytes per character.
          const auto out = reinterpret_cast<std::uint8_t*>(s.out8.data());
          if (codePoints.NarrowWithMax(source, length, out) >= 0x100) codePoints.Write(source, length, out, length, 2);
        });
  }
  add(std::string(kUtf8Prefix) + " ConvertToUtf8(string), one reused", [&s](const std::uint8_t* source, std::size_t length) {
    s.converter.ConvertToUtf8({source, length}, s.reused8);
  });
  add(std::string(kUtf8Prefix) + " ConvertToUtf8(span, span)", [&s](const std::uint8_t* source, std::size_t length) {
    s.converter.ConvertToUtf8({source, length}, std::span<char>(s.out8.data(), s.out8.size()));
  });
  add(kIcuUtf8Method, [&s](const std::uint8_t* source, std::size_t length) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t units =
        ucnv_toUChars(s.icu, reinterpret_cast<UChar*>(s.out16.data()), static_cast<std::int32_t>(s.out16.size()),
                      reinterpret_cast<const char*>(source), static_cast<std::int32_t>(length), &status);
    std::int32_t written = 0;
    u_strToUTF8(s.out8.data(), static_cast<std::int32_t>(s.out8.size()), &written,
                reinterpret_cast<const UChar*>(s.out16.data()), units, &status);
  });
}

void RegisterInit() {
  cases.push_back({"init", "sample", "Init (seed + mapping file) + Dispose", 0});
  benchmark::RegisterBenchmark(cases.back().Name().c_str(), [](benchmark::State& state) {
    for (auto _ : state) {
      Version6ToWideCharConverter converter;
      if (!converter.Init(VERSION6_SAMPLE_DIR, "de", 850)) state.SkipWithError("Init failed");
      converter.Dispose();
    }
  })->Unit(benchmark::kNanosecond);
}

// The CPU's model name, as Linux tells it.
std::string CpuName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

}  // namespace
}  // namespace Velmo::Version6::Bench

// --list-kernels prints the names of the kernels this CPU supports, one a line (for the
// Makefile, which runs the bindings' benchmarks once per kernel).
int main(int argc, char** argv) {
  using namespace Velmo::Version6::Bench;
  if (argc == 2 && std::strcmp(argv[1], "--list-kernels") == 0) {
    for (const auto& kernel : Velmo::Version6::Kernels::SupportedKernels()) {
      std::printf("%s\n", std::string(kernel.name).c_str());
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (!setup.Open()) return 1;
  std::printf("CPU: %s; conversion kernel in use: %s (VERSION6_KERNEL forces one); \"kernel X\" rows force X\n",
              CpuName().c_str(), std::string(Velmo::Version6::Kernels::SelectedKernel().name).c_str());

  static const std::vector<std::uint8_t> german = GermanText(kMaxInput);
  static const std::vector<std::uint8_t> random = RandomBytes(kMaxInput);
  for (const auto& [name, input] : {std::pair{"german", &german}, std::pair{"random", &random}}) {
    RegisterInput(name, *input, 4 << 10, "4KiB");
    RegisterInput(name, *input, 64 << 10, "64KiB");
    RegisterInput(name, *input, kMaxInput, "64MiB");
    RegisterInput(name, *input, 0, "24B-record");
  }
  RegisterInit();

  SummaryReporter reporter(cases);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
