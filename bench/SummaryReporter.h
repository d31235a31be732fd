#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Velmo::Version6::Bench {

// Method names the summary relates the others to.
inline constexpr char kLimitMethod[] = "limit: zero-extension";
inline constexpr char kIcuMethod[] = "ICU ucnv_toUChars";
inline constexpr char kIcuUtf8Method[] = "UTF-8: ICU to UTF-16, then to UTF-8";
// Methods giving UTF-8 begin with this; they are related to kIcuUtf8Method and to no limit.
inline constexpr char kUtf8Prefix[] = "UTF-8:";
// Methods giving code points (Python's decode: the largest, then one or two bytes per
// character) begin with this; they are related to ICU and to kCodePointLimitMethod, a copy of
// the bytes (what Latin-1 decoding does).
inline constexpr char kCodePointPrefix[] = "code points:";
inline constexpr char kCodePointLimitMethod[] = "code points: limit: memcpy";

// One measured method on one input, named "<input>/<size>/<method>" in the benchmark list.
struct Case {
  std::string input;   // "german", "random"
  std::string size;    // "4KiB", ..., or "24B-record"
  std::string method;  // kLimitMethod, kIcuMethod, "kernel avx2", ...
  std::size_t bytesPerIteration;  // 0 when the method converts nothing (Init)
  std::string Name() const { return input + "/" + size + "/" + method; }
};

// Shows the usual console output, then a table per input and size with every method's input
// throughput (or time per record) and its ratio to ICU and to zero-extension.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::vector<Case> cases) : cases_(std::move(cases)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<Case> cases_;
  std::map<std::string, double> nanosecondsPerIteration_;
};

}  // namespace Velmo::Version6::Bench
