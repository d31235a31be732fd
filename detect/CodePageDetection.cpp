#include "velmo/version6/Detection.h"

#include "detect/DetectionModels.h"
#include "velmo/version6/CodePages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <numeric>
#include <stdexcept>
#include <string>

namespace Velmo::Version6 {
namespace {

using Detection::LanguageModel;
using Detection::PageModel;

// How many groups of pages that read the bytes alike, and languages of each, the letter-pair
// score is worked out for: those whose single letters fit best. The rest are left out as far
// less likely.
constexpr std::size_t kPairScoredGroups = 12;
constexpr std::size_t kPairScoredLanguages = 3;
// Letter pairs are scored over this many bytes at most; which bytes occur is read from all.
constexpr std::size_t kPairScoredBytes = 256 * 1024;
// A letter read as an Arabic presentation form costs this much more than the letter itself: of
// pages that read the same letters, one as letters and one as their shapes (864 against the ISO
// 8859-6 layout of 708, 28596, 10004), the letters are more likely, as only DOS Arabic writes shapes.
constexpr std::uint64_t kPresentationFormCost = 2 * Detection::kCostScale;
// Text has at most this share of control characters (1 in 50) in the page it is written in.
constexpr std::size_t kControlShareInverse = 50;

// Whether `byte` is a control character in text of a page: what the page's model says, and for
// an ASCII-based page every byte below 0x20 but the blanks and line ends, whatever signs its
// table shows for them (29001), since no text is written with those bytes as signs.
bool IsControlInText(const PageModel& model, const std::array<char16_t, 256>& units, std::uint8_t byte) {
  if (model.symbols[byte] == Detection::kControl) return true;
  const bool asciiBased = units['a'] == u'a';
  return asciiBased && byte < 0x20 && !(byte >= '\t' && byte <= '\r');
}
// The confidence of the best group: the model's odds against it are S = the sum of 2^(-bits
// behind it) over the other scored groups; calibrated, its confidence is
// (1 - kUnscoredShare) / (1 + 2^(-kOffsetBits) * S^kSlope). The other groups share the rest of
// 1 - kUnscoredShare by their weights; kUnscoredShare stands for the guesses that no scored group
// reads right. The constants are fitted by detect/evaluate.py --calibrate on samples apart from
// those it measures on, so that of guesses at confidence c about c are right.
constexpr double kSlope = 1.0;
constexpr double kOffsetBits = 0.25;
constexpr double kUnscoredShare = 0.005;

// 2^x and log2(x) by series: std::exp2 and std::log2 have newer symbol versions that would raise
// the glibc the shared library needs.
double PowerOfTwo(double x) {
  const double whole = std::floor(x);
  const double y = (x - whole) * 0.69314718055994530942;  // e^y = 2^(x - whole), y in [0, ln 2)
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 20; ++n) {
    term *= y / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(std::max(-2000.0, std::min(2000.0, whole))));
}

double LogTwo(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);  // in [0.5, 1)
  const double y = (mantissa - 1) / (mantissa + 1);  // ln m = 2 atanh y, y in [-1/3, 0)
  double power = y;
  double sum = 0.0;
  for (int n = 1; n < 40; n += 2) {
    sum += power / n;
    power *= y * y;
  }
  return exponent + 2 * sum / 0.69314718055994530942;
}

// One page read as one language: each byte's class or letter in that language's numbering, and
// the cost of that byte on its own.
struct PageLanguage {
  std::array<std::uint8_t, 256> local;
  std::array<std::uint8_t, 256> singleCost;
};

// Order among pages that read the bytes alike: Windows, ISO 8859, DOS, Mac, KOI8, EBCDIC, others.
int Family(std::int32_t page) {
  constexpr std::int32_t kEbcdic[] = {37,   500,  870,  875,  1026, 1047, 1140, 1141, 1142, 1143, 1144, 1145,
                                      1146, 1147, 1148, 1149, 20273, 20277, 20278, 20280, 20284, 20285,
                                      20297, 20871, 20880, 21025};
  if (std::find(std::begin(kEbcdic), std::end(kEbcdic), page) != std::end(kEbcdic)) return 5;
  if (page == 874 || (page >= 1250 && page <= 1258)) return 0;
  if ((page >= 28591 && page <= 28605) || page == 38598) return 1;
  if (page < 1000) return 2;
  if (page >= 10000 && page <= 10082) return 3;
  if (page == 20866 || page == 21866) return 4;
  return 6;
}

class Models {
 public:
  Models() : pages_(Detection::Pages()), languages_(Detection::Languages()) {
    const auto supported = SupportedCodePages();
    if (supported.size() != pages_.size()) throw std::logic_error("detection models and code pages differ");
    pairs_.resize(pages_.size() * languages_.size());
    for (std::size_t language = 0; language < languages_.size(); ++language) {
      const LanguageModel& model = languages_[language];
      // Symbol -> the language's own number of it: classes keep theirs, letters and signs outside
      // the alphabet become the class of their fallback.
      std::vector<std::uint8_t> local(Detection::kClassCount);
      std::iota(local.begin(), local.end(), std::uint8_t{0});
      local.insert(local.end(), model.fallback.begin(), model.fallback.end());
      for (std::size_t i = 0; i < model.alphabet.size(); ++i)
        local[model.alphabet[i]] = static_cast<std::uint8_t>(Detection::kClassCount + i);
      for (std::size_t page = 0; page < pages_.size(); ++page) {
        if (supported[page].number != pages_[page].number)
          throw std::logic_error("detection models and code pages differ");
        PageLanguage& pair = pairs_[page * languages_.size() + language];
        for (std::size_t byte = 0; byte < 256; ++byte) {
          pair.local[byte] = local[pages_[page].symbols[byte]];
          pair.singleCost[byte] = model.single[pair.local[byte]];
        }
      }
    }
  }

  std::span<const PageModel> Pages() const noexcept { return pages_; }
  std::span<const LanguageModel> Languages() const noexcept { return languages_; }
  const PageLanguage& Pair(std::size_t page, std::size_t language) const noexcept {
    return pairs_[page * languages_.size() + language];
  }

 private:
  std::span<const PageModel> pages_;
  std::span<const LanguageModel> languages_;
  std::vector<PageLanguage> pairs_;
};

const Models& GetModels() {
  static const Models models;
  return models;
}

// The cost of the bytes read as a language's letters, each given the one before it.
std::uint64_t PairCost(std::span<const std::uint8_t> bytes, const PageLanguage& pair, const LanguageModel& model) {
  const std::size_t size = model.single.size();
  const std::uint8_t* costs = model.pairs.data();
  std::uint64_t cost = 0;
  std::size_t previous = Detection::kGap;
  for (const std::uint8_t byte : bytes) {
    const std::size_t current = pair.local[byte];
    cost += costs[previous * size + current];
    previous = current;
  }
  return cost;
}

// Candidate pages that read the bytes present alike, and the languages they can write.
struct ReadingGroup {
  std::vector<std::size_t> pages;
  std::uint64_t languages;
  std::uint64_t readingHash;  // of the code units the bytes present read as, to compare groups quickly
  std::uint64_t formCost;     // of the bytes read as presentation forms
};

struct ScoredGroup {
  std::size_t group;
  std::size_t language;
  std::uint64_t cost;
};

}  // namespace

std::vector<std::string_view> DetectionLanguages() {
  std::vector<std::string_view> codes;
  for (const LanguageModel& model : Detection::Languages()) codes.push_back(model.code);
  return codes;
}

DetectionResult DetectCodePage(std::span<const std::uint8_t> bytes, const DetectionOptions& options) {
  const Models& models = GetModels();
  const auto pages = models.Pages();
  const auto languages = models.Languages();
  const auto supported = SupportedCodePages();

  std::vector<std::size_t> candidatePages;
  for (const std::int32_t number : options.codePages) {
    const CodePageInfo* info = FindCodePage(number);
    if (info == nullptr) throw std::invalid_argument("code page " + std::to_string(number) + " is not supported");
    const auto index = static_cast<std::size_t>(info - supported.data());
    if (std::find(candidatePages.begin(), candidatePages.end(), index) == candidatePages.end())
      candidatePages.push_back(index);
  }
  if (candidatePages.empty()) {
    candidatePages.resize(pages.size());
    std::iota(candidatePages.begin(), candidatePages.end(), std::size_t{0});
  }
  std::uint64_t languageMask = 0;
  for (const std::string_view code : options.languages) {
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](const LanguageModel& model) { return model.code == code; });
    if (found == languages.end()) throw std::invalid_argument("unknown language '" + std::string(code) + "'");
    languageMask |= std::uint64_t{1} << (found - languages.begin());
  }
  if (languageMask == 0) languageMask = ~std::uint64_t{0} >> (64 - languages.size());

  DetectionResult result;
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t byte : bytes) ++counts[byte];
  if (std::all_of(counts.begin() + 0x80, counts.end(), [](std::uint64_t n) { return n == 0; })) return result;
  std::vector<std::uint8_t> present;
  for (std::size_t byte = 0; byte < 256; ++byte)
    if (counts[byte] != 0) present.push_back(static_cast<std::uint8_t>(byte));

  // Pages that read the bytes present alike give the same text: each such group is one
  // hypothesis, scored once, in the languages its pages can write.
  std::vector<ReadingGroup> groups;
  std::uint64_t fewestControls = bytes.size();
  for (const std::size_t page : candidatePages) {
    const auto& units = supported[page].byteToCodeUnit;
    std::uint64_t readingHash = 0;
    for (const std::uint8_t byte : present) readingHash = (readingHash ^ units[byte]) * 0x100000001b3u;
    const auto same = std::find_if(groups.begin(), groups.end(), [&](const ReadingGroup& group) {
      if (group.readingHash != readingHash) return false;
      const auto& groupUnits = supported[group.pages.front()].byteToCodeUnit;
      return std::all_of(present.begin(), present.end(), [&](std::uint8_t b) { return units[b] == groupUnits[b]; });
    });
    const std::uint64_t served = pages[page].languages & languageMask;
    if (same != groups.end()) {
      same->pages.push_back(page);
      same->languages |= served;
      continue;
    }
    std::uint64_t controls = 0;
    std::uint64_t forms = 0;
    for (const std::uint8_t byte : present) {
      if (IsControlInText(pages[page], units, byte)) controls += counts[byte];
      if (pages[page].presentationForms[byte / 64] >> (byte % 64) & 1) forms += counts[byte];
    }
    fewestControls = std::min(fewestControls, controls);
    groups.push_back({{page}, served, readingHash, forms * kPresentationFormCost});
  }
  if (fewestControls * kControlShareInverse > bytes.size()) {
    result.outcome = DetectionOutcome::NotText;
    return result;
  }

  // Single bytes first: each group in each of its languages; each group keeps the languages it
  // fits best, best first.
  const auto byCost = [](const ScoredGroup& a, const ScoredGroup& b) { return a.cost < b.cost; };
  std::vector<std::vector<ScoredGroup>> bySingles(groups.size());
  for (std::size_t group = 0; group < groups.size(); ++group) {
    const std::uint64_t served = groups[group].languages != 0 ? groups[group].languages : languageMask;
    std::vector<ScoredGroup>& fits = bySingles[group];
    for (std::size_t language = 0; language < languages.size(); ++language) {
      if ((served >> language & 1) == 0) continue;
      const PageLanguage& pair = models.Pair(groups[group].pages.front(), language);
      std::uint64_t cost = groups[group].formCost;
      for (const std::uint8_t byte : present) cost += counts[byte] * pair.singleCost[byte];
      fits.push_back({group, language, cost});
    }
    const auto kept = fits.begin() + static_cast<std::ptrdiff_t>(std::min(fits.size(), kPairScoredLanguages));
    std::partial_sort(fits.begin(), kept, fits.end(), byCost);
    fits.erase(kept, fits.end());
  }
  std::vector<std::size_t> groupOrder(groups.size());
  std::iota(groupOrder.begin(), groupOrder.end(), std::size_t{0});
  const auto pairScored = groupOrder.begin() + static_cast<std::ptrdiff_t>(std::min(groups.size(), kPairScoredGroups));
  std::partial_sort(groupOrder.begin(), pairScored, groupOrder.end(), [&](std::size_t a, std::size_t b) {
    const std::uint64_t costA = bySingles[a].front().cost;
    const std::uint64_t costB = bySingles[b].front().cost;
    return costA != costB ? costA < costB : a < b;
  });

  // Letter pairs for the groups that fit best on single bytes, in the languages they fit best;
  // each group keeps its best language.
  const auto sample = bytes.first(std::min(bytes.size(), kPairScoredBytes));
  std::vector<ScoredGroup> scored;
  for (auto group = groupOrder.begin(); group != pairScored; ++group) {
    ScoredGroup kept{*group, 0, ~std::uint64_t{0}};
    for (const ScoredGroup& single : bySingles[*group]) {
      const PageLanguage& pair = models.Pair(groups[*group].pages.front(), single.language);
      const std::uint64_t cost = groups[*group].formCost + PairCost(sample, pair, languages[single.language]);
      if (cost < kept.cost) kept = {*group, single.language, cost};
    }
    scored.push_back(kept);
  }

  const std::uint64_t lowest =
      std::min_element(scored.begin(), scored.end(), [](const ScoredGroup& a, const ScoredGroup& b) {
        return a.cost < b.cost;
      })->cost;
  // Of groups at the same cost, the one with the page first in the order of Family() is the
  // better; the best group's pages are listed first, the rest by cost and that order.
  struct Listed {
    std::uint64_t cost;
    std::pair<int, std::int32_t> order;
    std::size_t scoredIndex;
    std::size_t page;
    auto operator<=>(const Listed&) const = default;
  };
  std::vector<Listed> listed;
  for (std::size_t i = 0; i < scored.size(); ++i) {
    for (const std::size_t page : groups[scored[i].group].pages)
      listed.push_back({scored[i].cost, {Family(pages[page].number), pages[page].number}, i, page});
  }
  std::sort(listed.begin(), listed.end());
  const std::size_t bestIndex = listed.front().scoredIndex;
  std::stable_partition(listed.begin(), listed.end(),
                        [&](const Listed& entry) { return entry.scoredIndex == bestIndex; });

  // Each group's weight, 2^(-bits behind the best); the best's confidence from the others' sum.
  std::vector<double> weights;
  double others = 0.0;
  for (std::size_t i = 0; i < scored.size(); ++i) {
    weights.push_back(PowerOfTwo(-static_cast<double>(scored[i].cost - lowest) / Detection::kCostScale));
    if (i != bestIndex) others += weights.back();
  }
  const double best = others > 0 ? 1 / (1 + PowerOfTwo(kSlope * LogTwo(others) - kOffsetBits)) : 1.0;
  result.outcome = DetectionOutcome::Detected;
  for (const Listed& entry : listed) {
    const double share = entry.scoredIndex == bestIndex ? best
                         : others > 0                   ? (1 - best) * weights[entry.scoredIndex] / others
                                                        : 0.0;
    result.candidates.push_back({pages[entry.page].number, (1 - kUnscoredShare) * share,
                                 languages[scored[entry.scoredIndex].language].code});
  }
  return result;
}

}  // namespace Velmo::Version6
