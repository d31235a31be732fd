#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "velmo/version6/CodePages.h"

namespace Velmo::Version6::Fuzzing {

std::int32_t PickCodePage(std::uint8_t selector) {
  // Numbers the converter must reject: none, negative, multi-byte and UTF pages, unknown ones.
  static constexpr std::int32_t kUnsupported[] = {0, -1, 1, 65001, 932, 1200, 99999, 0x7FFFFFFF};
  constexpr std::size_t kFirstUnsupported = 256 - std::size(kUnsupported);
  if (selector >= kFirstUnsupported) return kUnsupported[selector - kFirstUnsupported];
  const auto supported = SupportedCodePages();
  return supported[selector % supported.size()].number;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::uint8_t TakeByte(std::span<const std::uint8_t>& input) {
  if (input.empty()) return 0;
  const std::uint8_t byte = input.front();
  input = input.subspan(1);
  return byte;
}

}  // namespace Velmo::Version6::Fuzzing
