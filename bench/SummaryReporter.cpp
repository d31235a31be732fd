#include "SummaryReporter.h"

#include <cstdio>

namespace Velmo::Version6::Bench {

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
      // The best of the repetitions: the machine's noise only ever adds time.
      const double ns = run.GetAdjustedRealTime();  // all benchmarks report in ns
      const auto [entry, added] = nanosecondsPerIteration_.emplace(run.benchmark_name(), ns);
      if (!added && ns < entry->second) entry->second = ns;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  const auto time = [&](const Case& c) {
    const auto found = nanosecondsPerIteration_.find(c.Name());
    return found == nanosecondsPerIteration_.end() ? 0.0 : found->second;
  };
  const auto reference = [&](const Case& of, const std::string& method) {
    for (const Case& c : cases_) {
      if (c.input == of.input && c.size == of.size && c.method == method) return time(c);
    }
    return 0.0;
  };
  std::printf("\nSummary (best of the repetitions): input GB/s (records: ns per record); ratios are\n"
              "speed-ups, >1 is faster\n");
  std::string group;
  for (const Case& c : cases_) {
    const double ns = time(c);
    if (ns <= 0) continue;
    if (c.input + "/" + c.size != group) {
      group = c.input + "/" + c.size;
      std::printf("\n%-40s %12s %8s %8s %8s\n", group.c_str(), "GB/s", "ns/iter", "xICU", "xlimit");
    }
    const bool utf8 = c.method.rfind(kUtf8Prefix, 0) == 0;
    const bool codePoints = c.method.rfind(kCodePointPrefix, 0) == 0;
    const double icu = reference(c, utf8 ? kIcuUtf8Method : kIcuMethod);
    const double limit = utf8 ? 0.0 : reference(c, codePoints ? kCodePointLimitMethod : kLimitMethod);
    std::printf("  %-38s", c.method.c_str());
    if (c.bytesPerIteration > 0) std::printf(" %12.2f", static_cast<double>(c.bytesPerIteration) / ns); else std::printf(" %12s", "-");
    std::printf(" %8.1f", ns);
    if (icu > 0) std::printf(" %8.2f", icu / ns); else std::printf(" %8s", "-");
    if (limit > 0) std::printf(" %8.2f", limit / ns); else std::printf(" %8s", "-");
    std::printf("\n");
  }
}

}  // namespace Velmo::Version6::Bench
