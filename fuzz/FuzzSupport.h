#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What the fuzz targets share: choosing a code page from an input byte, and failing loudly.
namespace Velmo::Version6::Fuzzing {

// Selectors 0..247 pick a supported code page (cycling through them in ascending order),
// 248..255 one of eight numbers the converter must reject.
std::int32_t PickCodePage(std::uint8_t selector);

// Prints the broken expectation and aborts, which libFuzzer and the corpus replay report as a
// failure with the input that caused it.
[[noreturn]] void Fail(const char* what);

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Takes the first byte off `input`, or 0 when it is empty.
std::uint8_t TakeByte(std::span<const std::uint8_t>& input);

}  // namespace Velmo::Version6::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
