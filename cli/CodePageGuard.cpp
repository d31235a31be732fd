#include "cli/CodePageGuard.h"

#include <algorithm>
#include <span>

#include "cli/Detection.h"
#include "cli/TextEncoding.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Detection.h"
#include "velmo/version6/Unicode.h"

namespace v6conv {
namespace {

using namespace Velmo::Version6;

// Detection must name a best reading this likely (calibrated confidences stop at 0.995), and
// give the reading of the code page given at most this much, for a warning (chosen by
// detect/guard_false_alarms.py: under 0.1 % false alarms from 1 KiB).
constexpr double kConfidentBest = 0.99;
constexpr double kUnlikelyGiven = 1e-6;

// Whether `sample` is UTF-8 text with at least one character beyond ASCII: Unicode already, not
// single bytes of any code page (which rarely form valid multi-byte sequences by chance). A
// sequence cut by the sample's end counts as whole.
bool IsUtf8Text(std::span<const std::uint8_t> sample) {
  if (std::all_of(sample.begin(), sample.end(), [](std::uint8_t byte) { return byte < 0x80; })) return false;
  std::size_t end = sample.size();
  for (std::size_t back = 1; back <= 3 && back <= sample.size(); ++back) {
    const std::uint8_t byte = sample[sample.size() - back];
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    if (Utf8SequenceLength(byte) > back) end = sample.size() - back;
    break;
  }
  std::u16string decoded;
  return Velmo::Version6::AppendUtf8AsUtf16(
      std::string_view(reinterpret_cast<const char*>(sample.data()), end), decoded);
}

}  // namespace

void CodePageGuard::Look(std::string_view bytes) {
  const std::size_t taken = std::min(bytes.size(), kSampleBytes - sample_.size());
  sample_.insert(sample_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::string CodePageGuard::Doubt() const {
  const std::string given = std::to_string(codePage_);
  if (IsUtf8Text(sample_)) {
    return "holds UTF-8 text, which is Unicode already, not single bytes of code page " + given + "; converted as " +
           given + " all the same";
  }
  const DetectionResult result = DetectCodePage(sample_);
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
