#include "cli/Detection.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/CodePageNames.h"
#include "cli/FindJobs.h"
#include "cli/OutputGuard.h"
#include "cli/RunTally.h"
#include "cli/Diagnostics.h"
#include "cli/PathText.h"
#include "cli/platform/FileSystem.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Detection.h"

namespace v6conv {
namespace {

using namespace Velmo::Version6;

// Detection looks at the start of each input: enough for its letter pairs, and memory stays bounded.
constexpr std::size_t kBytesRead = 1024 * 1024;
// Candidates shown per input: at most this many, and only those this likely (the best always).
constexpr std::size_t kMostCandidates = 5;
constexpr double kLeastConfidence = 0.01;

// The first bytes of the input (standard input for an empty path); false after an error message.
// `mustBeRegular`: a file found in a tree is read only while it is a regular file.
bool ReadStart(const std::filesystem::path& path, bool mustBeRegular, std::vector<std::uint8_t>& bytes) {
  using FileCloser = int (*)(std::FILE*);
  std::unique_ptr<std::FILE, FileCloser> opened(nullptr, std::fclose);
  std::FILE* input = stdin;
  const std::string shownName = path.empty() ? std::string("standard input") : QuoteForMessage(path);
  if (!path.empty()) {
    std::string error;
    opened.reset(OpenInput(path, mustBeRegular, error));
    if (!opened) {
      PrintError(shownName + ": " + error);
      return false;
    }
    input = opened.get();
  }
  bytes.resize(kBytesRead);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t read = std::fread(bytes.data() + filled, 1, bytes.size() - filled, input);
    if (read == 0) break;
    filled += read;
  }
  if (std::ferror(input)) {
    PrintError(shownName + ": cannot read: " + ErrnoText());
    return false;
  }
  bytes.resize(filled);
  return true;
}

std::string NoCandidateReason(DetectionOutcome outcome) {
  return outcome == DetectionOutcome::NotText ? "not text: too many control characters"
                                              : "no evidence: empty or only ASCII bytes";
}

// The line of one candidate: number, confidence, language, names.
std::string CandidateLine(const DetectedCodePage& candidate) {
  return std::to_string(candidate.codePage) + '\t' + ConfidenceText(candidate.confidence) + '\t' +
         std::string(candidate.language) + '\t' + CodePageDescription(candidate.codePage);
}

// How many inputs had each best page, and how many gave none and why.
class Summary {
 public:
  void Count(const DetectionResult& result) {
    if (result.outcome == DetectionOutcome::Detected) {
      ++byPage_[result.candidates.front().codePage];
    } else {
      ++withoutCandidate_[result.outcome];
    }
  }

  // Most frequent first: page number, files, names; then the inputs without a candidate.
  void Print() const {
    std::vector<std::pair<std::int32_t, std::uint64_t>> pages(byPage_.begin(), byPage_.end());
    std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [page, files] : pages) {
      std::cout << page << '\t' << Files(files) << '\t' << CodePageDescription(page) << '\n';
    }
    for (const auto& [outcome, files] : withoutCandidate_) {
      std::cout << "-\t" << Files(files) << '\t' << NoCandidateReason(outcome) << '\n';
    }
  }

 private:
  static std::string Files(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

  std::map<std::int32_t, std::uint64_t> byPage_;
  std::map<DetectionOutcome, std::uint64_t> withoutCandidate_;
};

// With -r: the best candidate of each file, one line each ending with the file's name, then the
// summary by code page after an empty line. Folders are walked as conversions walk them.
int DetectInTrees(const Options& options) {
  RunTally tally;
  const OutputGuard guard(options);
  Summary summary;
  std::vector<std::uint8_t> bytes;
  FindJobs(options, guard, tally, [&](ConversionJob&& job) {
    if (!ReadStart(job.input, job.foundInTree, bytes)) {
      ++tally.failed;
      return;
    }
    const DetectionResult result = DetectCodePage(bytes);
    summary.Count(result);
    const std::string name = job.input.empty() ? std::string("-") : QuoteForMessage(job.input);
    if (result.outcome == DetectionOutcome::Detected) {
      std::cout << CandidateLine(result.candidates.front()) << '\t' << name << '\n';
    } else {
      std::cout << "-\t0.00\t-\t" << NoCandidateReason(result.outcome) << '\t' << name << '\n';
    }
  });
  std::cout << '\n';
  summary.Print();
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace

std::string ConfidenceText(double confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", confidence);
  return text;
}

std::string CodePageDescription(std::int32_t number) {
  const CodePageInfo& info = *FindCodePage(number);
  const std::vector<std::string> names = CodePageNames(number);
  return (names.empty() ? std::to_string(number) : names.front()) + " (" + std::string(info.name) + ")";
}

int DetectCodePages(const Options& options) {
  if (options.recursive) return DetectInTrees(options);
  const std::vector<std::string> inputs = options.inputs.empty() ? std::vector<std::string>{""} : options.inputs;
  int exitStatus = 0;
  std::vector<std::uint8_t> bytes;
  for (const std::string& name : inputs) {
    if (!ReadStart(PathFromUtf8(name), false, bytes)) {
      exitStatus = 1;
      continue;
    }
    std::string suffix;
    if (inputs.size() > 1) suffix.append("\t").append(name.empty() ? std::string("-") : QuoteForMessage(name));
    const DetectionResult result = DetectCodePage(bytes);
    if (result.outcome != DetectionOutcome::Detected) {
      std::cout << "-\t0.00\t-\t" << NoCandidateReason(result.outcome) << suffix << '\n';
      continue;
    }
    for (std::size_t i = 0; i < result.candidates.size() && i < kMostCandidates; ++i) {
      const DetectedCodePage& candidate = result.candidates[i];
      if (i > 0 && candidate.confidence < kLeastConfidence) break;
      std::cout << CandidateLine(candidate) << suffix << '\n';
    }
  }
  return exitStatus;
}

}  // namespace v6conv
