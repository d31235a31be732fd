// The C interface of code page detection: a thin wrapper over DetectCodePage that turns every
// C++ exception into a failure result.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/version6/Detection.h"
#include "velmo/version6/version6.h"

namespace {

using Velmo::Version6::DetectionOptions;
using Velmo::Version6::DetectionOutcome;

// "de,fr" -> {"de", "fr"}; empty names between commas are an error, found when they are looked up.
std::vector<std::string_view> SplitLanguages(const char* languages) {
  std::vector<std::string_view> codes;
  if (languages == nullptr || *languages == '\0') return codes;
  std::string_view rest(languages);
  while (true) {
    const auto comma = rest.find(',');
    codes.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) return codes;
    rest.remove_prefix(comma + 1);
  }
}

std::string JoinedLanguages() {
  std::string joined;
  for (const std::string_view code : Velmo::Version6::DetectionLanguages()) {
    if (!joined.empty()) joined += ',';
    joined += code;
  }
  return joined;
}

}  // namespace

extern "C" {

v6_detection_outcome v6_detect_code_page(const uint8_t* src, size_t len, const int32_t* code_pages,
                                         size_t code_page_count, const char* languages,
                                         v6_detected_code_page* results, size_t max_results, size_t* result_count) {
  if (result_count != nullptr) *result_count = 0;
  if (results == nullptr && max_results > 0) return V6_DETECTION_INVALID_ARGUMENT;
  try {
    const std::vector<std::string_view> codes = SplitLanguages(languages);
    DetectionOptions options;
    if (code_pages != nullptr) options.codePages = std::span(code_pages, code_page_count);
    options.languages = codes;
    const auto bytes = src != nullptr ? std::span(src, len) : std::span<const uint8_t>();
    const auto detected = Velmo::Version6::DetectCodePage(bytes, options);
    if (detected.outcome == DetectionOutcome::NoEvidence) return V6_DETECTION_NO_EVIDENCE;
    if (detected.outcome == DetectionOutcome::NotText) return V6_DETECTION_NOT_TEXT;
    const auto& candidates = detected.candidates;
    for (size_t i = 0; i < std::min(max_results, candidates.size()); ++i) {
      results[i] = {candidates[i].codePage, candidates[i].confidence, {}};
      const auto& code = candidates[i].language;
      std::memcpy(results[i].language, code.data(), std::min(code.size(), sizeof results[i].language - 1));
    }
    if (result_count != nullptr) *result_count = candidates.size();
    return V6_DETECTED;
  } catch (const std::invalid_argument&) {
    return V6_DETECTION_INVALID_ARGUMENT;
  } catch (...) {
    return V6_DETECTION_OUT_OF_MEMORY;
  }
}

const char* v6_detection_languages(void) {
  // Built once; the language list is fixed at build time, so a failure to build it can only be
  // running out of memory, for which the empty string stands.
  try {
    static const std::string joined = JoinedLanguages();
    return joined.c_str();
  } catch (...) {
    return "";
  }
}

}  // extern "C"
