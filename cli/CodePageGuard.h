#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v6conv {

// Warns when a file converted with --codepage is most likely written in another code page: a
// wrong page gives no error, only wrong text. It judges the file's first kSampleBytes bytes,
// so that its cost and memory do not grow with the file, and warns only where detection is
// confident (docs/detection.md gives the thresholds and the false alarms measured). The
// conversion and its exit status are the same either way.
class CodePageGuard {
 public:
  static constexpr std::size_t kSampleBytes = 4096;

  explicit CodePageGuard(std::int32_t codePage) : codePage_(codePage) {}

  // Takes the input's bytes as they pass, keeping the first kSampleBytes of them.
  void Look(std::string_view bytes);

  // The warning's text for the bytes seen so far (without the input's name), or empty when
  // they give no confident reason to doubt the code page.
  std::string Doubt() const;

 private:
  std::int32_t codePage_;
  std::vector<std::uint8_t> sample_;
};

}  // namespace v6conv
