#include "cli/Detection.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CodePageNames.h"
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

// The first bytes of the input (standard input for an empty name); false after an error message.
bool ReadStart(const std::string& name, std::vector<std::uint8_t>& bytes) {
  using FileCloser = int (*)(std::FILE*);
  std::unique_ptr<std::FILE, FileCloser> opened(nullptr, std::fclose);
  std::FILE* input = stdin;
  const std::string shownName = name.empty() ? std::string("standard input") : QuoteForMessage(name);
  if (!name.empty()) {
    std::string error;
    opened.reset(OpenInput(PathFromUtf8(name), false, error));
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

std::string PageDescription(std::int32_t number) {
  const CodePageInfo& info = *FindCodePage(number);
  const std::vector<std::string> names = CodePageNames(number);
  return (names.empty() ? std::to_string(number) : names.front()) + " (" + std::string(info.name) + ")";
}

std::string Confidence(double confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", confidence);
  return text;
}

}  // namespace

int DetectCodePages(const Options& options) {
  const std::vector<std::string> inputs = options.inputs.empty() ? std::vector<std::string>{""} : options.inputs;
  int exitStatus = 0;
  std::vector<std::uint8_t> bytes;
  for (const std::string& name : inputs) {
    if (!ReadStart(name, bytes)) {
      exitStatus = 1;
      continue;
    }
    const std::string suffix = inputs.size() > 1 ? "\t" + (name.empty() ? std::string("-") : name) : std::string();
    const DetectionResult result = DetectCodePage(bytes);
    if (result.outcome != DetectionOutcome::Detected) {
      const char* why = result.outcome == DetectionOutcome::NotText ? "not text: too many control characters"
                                                                     : "no evidence: empty or only ASCII bytes";
      std::cout << "-\t0.00\t-\t" << why << suffix << '\n';
      continue;
    }
    for (std::size_t i = 0; i < result.candidates.size() && i < kMostCandidates; ++i) {
      const DetectedCodePage& candidate = result.candidates[i];
      if (i > 0 && candidate.confidence < kLeastConfidence) break;
      std::cout << candidate.codePage << '\t' << Confidence(candidate.confidence) << '\t' << candidate.language
                << '\t' << PageDescription(candidate.codePage) << suffix << '\n';
    }
  }
  return exitStatus;
}

}  // namespace v6conv
