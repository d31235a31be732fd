#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "velmo/version6/Export.h"

namespace Velmo::Version6 {

// Which of the supported code pages some bytes of text are written in, judged by how well each
// page's reading of them fits the letters and letter pairs of the languages the page can write.

struct DetectedCodePage {
  std::int32_t codePage;
  // How likely it is that reading the bytes with this page gives the text's own characters.
  // Pages that read these particular bytes alike (850 and 858 for text without the euro sign or
  // dotless i) are equally right, and each has the confidence of all of them together.
  double confidence;
  std::string_view language;  // the most likely language, as its ISO 639-1 code, e.g. "de"
};

enum class DetectionOutcome {
  Detected,    // candidates are listed, best first
  NoEvidence,  // empty, or only bytes below 0x80, which every ASCII-based page reads alike
  NotText,     // even the best page reads the bytes as more than 2 % control characters
};

struct DetectionResult {
  DetectionOutcome outcome = DetectionOutcome::NoEvidence;
  // Best first; pages that read the bytes alike are ordered Windows, ISO 8859, DOS, Mac, KOI8,
  // EBCDIC, then by number. Empty unless the outcome is Detected.
  std::vector<DetectedCodePage> candidates;
};

struct DetectionOptions {
  std::span<const std::int32_t> codePages;      // the pages to choose from; empty: all supported
  std::span<const std::string_view> languages;  // the languages to expect; empty: all known
};

// Throws std::invalid_argument when an option names an unsupported code page or an unknown
// language, std::bad_alloc when memory runs out. Any number of threads may detect at once.
VELMO_VERSION6_API DetectionResult DetectCodePage(std::span<const std::uint8_t> bytes,
                                                  const DetectionOptions& options = {});

// The languages detection knows, as ISO 639-1 codes.
VELMO_VERSION6_API std::vector<std::string_view> DetectionLanguages();

}  // namespace Velmo::Version6
