#include "cli/CodePageGuard.h"

#include <algorithm>

#include "cli/Detection.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Detection.h"

namespace v6conv {
namespace {

using namespace Velmo::Version6;

// Detection must name a best reading this likely (calibrated confidences stop at 0.995), and
// give the reading of the code page given at most this much, for a warning (chosen by
// detect/guard_false_alarms.py: under 0.1 % false alarms from 1 KiB).
constexpr double kConfidentBest = 0.99;
constexpr double kUnlikelyGiven = 1e-6;

}  // namespace

void CodePageGuard::Look(std::string_view bytes) {
  const std::size_t taken = std::min(bytes.size(), kSampleBytes - sample_.size());
  sample_.insert(sample_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::string CodePageGuard::Doubt() const {
  const DetectionResult result = DetectCodePage(sample_);
  const std::string given = std::to_string(codePage_);
  if (result.outcome == DetectionOutcome::NoEvidence) {
    // Only bytes below 0x80, which read alike in every ASCII-based page; a page that reads
    // ASCII letters as other characters (EBCDIC) writes no text with them.
    const bool asciiLetters =
        std::any_of(sample_.begin(), sample_.end(), [](std::uint8_t byte) { return byte >= 'a' && byte <= 'z'; });
    if (!asciiLetters || FindCodePage(codePage_)->byteToCodeUnit['a'] == u'a') return {};
    return "holds only ASCII text, which code page " + given +
           " reads as other characters; it is most likely in an ASCII-based code page (v6conv --detect)";
  }
  if (result.outcome != DetectionOutcome::Detected) return {};
  const DetectedCodePage& best = result.candidates.front();
  const auto givenPage = std::find_if(result.candidates.begin(), result.candidates.end(),
                                      [&](const DetectedCodePage& candidate) { return candidate.codePage == codePage_; });
  const double givenConfidence = givenPage == result.candidates.end() ? 0.0 : givenPage->confidence;
  if (best.confidence < kConfidentBest || givenConfidence > kUnlikelyGiven) return {};
  return "most likely written in code page " + std::to_string(best.codePage) + " (" +
         std::string(FindCodePage(best.codePage)->name) + ", language " + std::string(best.language) +
         ", confidence " + ConfidenceText(best.confidence) + "), not in " + given + "; converted as " + given +
         " all the same (v6conv --detect lists the candidates)";
}

}  // namespace v6conv
