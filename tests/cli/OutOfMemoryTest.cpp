// Memory running out at any point of a run: with its address space capped at every size from
// "cannot even start" to "enough", the command either converts, or fails with an error message
// and exit status 1, leaving no temporary file and each destination as it was or whole (the
// result of a job that had ended on another thread). Never an abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kMostEverNeeded = 256ull << 20;
// Below the smallest cap that works, caps are tried page by page until the loader has failed on
// this many in a row (the command then never starts), or this far down.
constexpr int kLoaderFailuresInARow = 64;
constexpr std::uint64_t kLowestTried = 1ull << 20;

struct OutOfMemoryCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> inputs;   // files under data/, each holding `input`
  std::string input;
  std::vector<std::string> outputs;  // each "old" before a run, `expected` after one that succeeds
  std::string expected;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* out) { *out << c.name; }

class UnderEveryMemoryCap : public testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(UnderEveryMemoryCap, FailsCleanlyOrConverts) {
  const OutOfMemoryCase& c = GetParam();
  const WorkFolder work;
  for (const std::string& input : c.inputs) work.Write("data/" + input, c.input);
  const auto run = [&](std::uint64_t cap) {
    for (const std::string& output : c.outputs) work.Write(output, "old");
    return RunV6conv(With(c.arguments), work.Path(), Launch{.addressSpaceBytes = cap});
  };
  const auto expectOutputs = [&](const std::string& content) {
    for (const std::string& output : c.outputs) EXPECT_EQ(ReadWholeFile(work.Path() / output), content) << output;
  };

  // The smallest cap at which the command converts, to a page.
  std::uint64_t works = kMostEverNeeded;
  ASSERT_EQ(run(works).exitCode, 0);
  for (std::uint64_t fails = 0; works - fails > kPage;) {
    const std::uint64_t middle = (fails + works) / 2 / kPage * kPage;
    (run(middle).exitCode == 0 ? works : fails) = middle;
  }

  int loaderFailuresInARow = 0;
  int outOfMemory = 0;
  for (std::uint64_t cap = works; cap >= kLowestTried && loaderFailuresInARow < kLoaderFailuresInARow; cap -= kPage) {
    SCOPED_TRACE("address space capped at " + std::to_string(cap) + " bytes");
    const CommandResult result = run(cap);
    EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
    if (result.exitCode == 127) {
      ++loaderFailuresInARow;  // the dynamic loader gave up, before any of the command's code ran
      continue;
    }
    loaderFailuresInARow = 0;
    if (result.exitCode == 0) {
      expectOutputs(c.expected);
      continue;
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err, "v6conv: error: out of memory\n");
    // Each output is as it was, or whole: a job that had put its result in place when memory ran
    // out (on another thread) keeps it; none is left half written.
    for (const std::string& output : c.outputs) {
      const std::string content = ReadWholeFile(work.Path() / output);
      EXPECT_TRUE(content == "old" || content == c.expected) << output << " holds " << content.size() << " bytes";
    }
    ++outOfMemory;
    if (testing::Test::HasFailure()) break;  // one cap's report is enough
  }
  EXPECT_GT(outOfMemory, 0) << "no cap made the command run out of memory";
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
