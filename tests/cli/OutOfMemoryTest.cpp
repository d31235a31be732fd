// Memory running out at any point of a run: with its address space capped anywhere from "cannot
// even start" to "enough", the command either converts, or fails with an error message and exit
// status 1, leaving no temporary file and each destination as it was or whole (the result of a job
// that had ended on another thread). Never an abort.
//
// Trying every page between those two caps takes thousands of runs. The caps that matter are where
// the outcome changes (a thread that can no longer start, the last allocations before success):
// the sweep tries a fixed-seed sample of caps, finds each change of outcome between neighbouring
// caps by bisection and tries the pages around it, and the pages just below the smallest cap that
// works, where outputs are half written.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kMostEverNeeded = 256ull << 20;
constexpr std::uint64_t kLowestTried = 1ull << 20;
// Caps drawn at random (with a fixed seed) between the lowest at which the command starts and the
// smallest at which it converts.
constexpr int kSampledCaps = 48;
// Pages tried on each side of a change of outcome, and below the smallest cap that converts.
constexpr std::uint64_t kPagesAroundAChange = 3;
constexpr std::uint64_t kPagesBelowSuccess = 24;

struct OutOfMemoryCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> inputs;   // files under data/, each holding `input`
  std::string input;
  std::vector<std::string> outputs;  // each "old" before a run, `expected` after one that succeeds
  std::string expected;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* out) { *out << c.name; }

// A run under one cap, as far as the checks need it.
struct CappedRun {
  int exitCode = 0;
  std::string err;
  std::vector<std::string> temporaryFiles;
  std::vector<std::string> outputs;  // per output: "old", "whole", or its size when neither
};

// Exit status 127 (the dynamic loader could not map a library) or a signal: below the cap at
// which the command's own code starts, ld.so gives up or crashes before any of it ran.
bool LoaderGaveUp(const CappedRun& run) { return run.exitCode == 127 || run.exitCode >= 128; }

class UnderEveryMemoryCap : public testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(UnderEveryMemoryCap, FailsCleanlyOrConverts) {
  const OutOfMemoryCase& c = GetParam();
  const WorkFolder work;
  for (const std::string& input : c.inputs) work.Write("data/" + input, c.input);

  std::map<std::uint64_t, CappedRun> runs;
  const auto runAt = [&](std::uint64_t cap) -> const CappedRun& {
    cap = cap / kPage * kPage;
    if (const auto found = runs.find(cap); found != runs.end()) return found->second;
    for (const std::string& output : c.outputs) work.Write(output, "old");
    const CommandResult result = RunV6conv(With(c.arguments), work.Path(), Launch{.addressSpaceBytes = cap});
    CappedRun run{result.exitCode, result.err, TemporaryFiles(work.Path()), {}};
    for (const std::string& output : c.outputs) {
      const std::string content = ReadWholeFile(work.Path() / output);
      run.outputs.push_back(content == "old"        ? "old"
                            : content == c.expected ? "whole"
                                                    : std::to_string(content.size()) + " bytes");
    }
    return runs.emplace(cap, std::move(run)).first->second;
  };
  const auto converts = [&](std::uint64_t cap) { return runAt(cap).exitCode == 0; };
  const auto starts = [&](std::uint64_t cap) { return !LoaderGaveUp(runAt(cap)); };
  // The lowest cap in (low, high] at which `holds` holds, to a page; it holds at `high`.
  const auto lowest = [](std::uint64_t low, std::uint64_t high, const auto& holds) {
    while (high - low > kPage) {
      const std::uint64_t middle = (low + high) / 2 / kPage * kPage;
      (holds(middle) ? high : low) = middle;
    }
    return high;
  };

  ASSERT_TRUE(converts(kMostEverNeeded)) << runAt(kMostEverNeeded).err;
  const std::uint64_t smallestConverting = lowest(kLowestTried, kMostEverNeeded, converts);
  const std::uint64_t lowestStarting = lowest(kLowestTried, smallestConverting, starts);

  for (std::uint64_t page = 1; page <= kPagesBelowSuccess; ++page) runAt(smallestConverting - page * kPage);
  std::mt19937_64 random(20'261'215);
  std::uniform_int_distribution<std::uint64_t> between(lowestStarting / kPage, smallestConverting / kPage);
  for (int i = 0; i < kSampledCaps; ++i) runAt(between(random) * kPage);

  // Each change of outcome between neighbouring caps tried so far, narrowed to a page.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> changes;
  for (auto low = runs.lower_bound(lowestStarting), high = std::next(low); high != runs.end(); ++low, ++high) {
    if (low->second.exitCode != high->second.exitCode) changes.emplace_back(low->first, high->first);
  }
  for (const auto& [low, high] : changes) {
    const int below = runAt(low).exitCode;
    const std::uint64_t change = lowest(low, high, [&](std::uint64_t cap) { return runAt(cap).exitCode != below; });
    for (std::uint64_t page = 1; page <= kPagesAroundAChange; ++page) {
      runAt(change - page * kPage);
      runAt(change + (page - 1) * kPage);
    }
  }

  int outOfMemory = 0;
  for (auto run = runs.lower_bound(lowestStarting); run != runs.end(); ++run) {
    const auto& [cap, result] = *run;
    SCOPED_TRACE("address space capped at " + std::to_string(cap) + " bytes");
    EXPECT_EQ(result.temporaryFiles, std::vector<std::string>{});
    if (result.exitCode == 127) continue;  // the loader, which lays libraries out anew each run
    if (result.exitCode == 0) {
      for (const std::string& output : result.outputs) EXPECT_EQ(output, "whole");
    } else {
      EXPECT_EQ(result.exitCode, 1) << result.err;
      EXPECT_EQ(result.err, "v6conv: error: out of memory\n");
      // Each output is as it was, or whole: a job that had put its result in place when memory ran
      // out (on another thread) keeps it; none is left half written.
      for (const std::string& output : result.outputs) EXPECT_TRUE(output == "old" || output == "whole") << output;
      ++outOfMemory;
    }
    if (testing::Test::HasFailure()) break;  // one cap's report is enough
  }
  EXPECT_GT(outOfMemory, 0) << "no cap made the command run out of memory";
  RecordProperty("caps_tried", static_cast<int>(runs.size()));
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Input of several chunks, so that a run may fail with its output half written.
constexpr std::size_t kRepeats = 20'000;

INSTANTIATE_TEST_SUITE_P(
    Runs, UnderEveryMemoryCap,
    testing::Values(OutOfMemoryCase{"ToUnicode", {"data/in", "-o", "out.txt"}, {"in"}, Repeated(kSampleText, kRepeats),
                                    {"out.txt"}, Repeated(kSampleTextUtf8, kRepeats)},
                    OutOfMemoryCase{"Back", {"--reverse", "data/in", "-o", "out.txt"}, {"in"},
                                    Repeated(kSampleTextUtf8, kRepeats), {"out.txt"}, Repeated(kSampleText, kRepeats)},
                    // A tree on two jobs where threads can be started: several outputs, each with its
                    // temporary file.
                    OutOfMemoryCase{"TreeOnTwoJobs", {"-r", "-j", "2", "--out-dir", "out", "data"}, {"a", "b", "c/d"},
                                    Repeated(kSampleText, kRepeats), {"out/a", "out/b", "out/c/d"},
                                    Repeated(kSampleTextUtf8, kRepeats)}),
    [](const testing::TestParamInfo<OutOfMemoryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace v6conv::Testing
