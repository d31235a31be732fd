#include "codepage/CodePageServices.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <tuple>

#include "codepage/SharedUnitBytes.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6::CodePage {
namespace {

// Length of a source given with count -1: up to and including the first NUL.
// Returns 0 when that length does not fit in an int.
template <typename Unit>
int TerminatedLength(const Unit* text) noexcept {
  for (std::size_t n = 0; n < INT_MAX; ++n) {
    if (text[n] == Unit{0}) return static_cast<int>(n + 1);
  }
  return 0;
}

// Resolves the source count; 0 for an invalid source.
template <typename Unit>
int SourceLength(const Unit* source, int count) noexcept {
  if (source == nullptr) return 0;
  if (count == -1) return TerminatedLength(source);
  return count > 0 ? count : 0;
}

// The reverse of a code page's byte table: which bytes stand for a code unit. A bitmap of the
// code units the page has answers most look-ups; the sorted pairs give the byte. When several
// bytes share a code unit, the byte the page states for it sorts first, else the lowest.
class ReverseTable {
 public:
  explicit ReverseTable(const CodePageInfo& page) noexcept {
    for (std::size_t b = 0; b < 256; ++b) {
      const char16_t unit = page.byteToCodeUnit[b];
      present_[unit / 64] |= std::uint64_t{1} << (unit % 64);
      pairs_[b] = {unit, true, static_cast<std::uint8_t>(b)};
    }
    // Before sorting, pair b is byte b's; a stated byte always has its code unit (the generator
    // checks).
    for (const SharedUnitByte& stated : SharedUnitBytes(page.number)) pairs_[stated.byte].notStated = false;
    std::sort(pairs_.begin(), pairs_.end());
  }

  // The byte for `unit`, or false when the page has no byte for it.
  bool Find(char16_t unit, std::uint8_t& byte) const noexcept {
    if ((present_[unit / 64] >> (unit % 64) & 1) == 0) return false;
    byte = std::lower_bound(pairs_.begin(), pairs_.end(), Pair{unit, false, 0})->byte;
    return true;
  }

 private:
  struct Pair {
    char16_t unit;
    bool notStated;  // false for the byte the page states for a shared code unit
    std::uint8_t byte;
    bool operator<(const Pair& other) const noexcept {
      return std::tie(unit, notStated, byte) < std::tie(other.unit, other.notStated, other.byte);
    }
  };
  std::array<std::uint64_t, 65536 / 64> present_{};
  std::array<Pair, 256> pairs_{};
};

// Whether text[0, length) holds consecutive code units in ascending order, counted modulo 65536
// and none twice (as when a table of every code unit is seeded: 1 to 65535, then the NUL). Text
// whose ends do not fit such a run is refused at once; otherwise no early exit, so that the
// compiler checks many units per step.
bool IsAscendingRun(const char16_t* text, int length) noexcept {
  if (length > 0x10000 || static_cast<char16_t>(text[0] + (length - 1)) != text[length - 1]) return false;
  std::uint16_t differs = 0;
  std::uint16_t expected = text[0];
  for (int i = 0; i < length; ++i) {
    differs |= static_cast<std::uint16_t>(text[i] ^ expected);
    ++expected;
  }
  return differs == 0;
}

// Converts the run first, first + 1, ... (modulo 65536) of `length` code units from the page's
// 256 entries instead of looking each code unit up: every byte goes to the place of its code
// unit, the lowest byte (or the byte the page states) winning where several share one. True
// when some code unit of the run has no byte (and got `fallback`).
bool ConvertAscendingRun(const CodePageInfo& page, char16_t first, int length, char* out, char fallback) noexcept {
  std::fill_n(out, length, fallback);
  // Where `unit` lies in the run; `length` or more when outside it.
  const auto placeOf = [first](char16_t unit) { return static_cast<char16_t>(unit - first); };
  for (int b = 255; b >= 0; --b) {
    const char16_t place = placeOf(page.byteToCodeUnit[static_cast<std::size_t>(b)]);
    if (place < length) out[place] = static_cast<char>(b);
  }
  for (const SharedUnitByte& stated : SharedUnitBytes(page.number)) {
    if (placeOf(stated.unit) < length) out[placeOf(stated.unit)] = static_cast<char>(stated.byte);
  }
  // Each code unit of the run that has a byte now holds exactly one of them.
  int placed = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    const char16_t place = placeOf(page.byteToCodeUnit[b]);
    if (place < length && static_cast<std::uint8_t>(out[place]) == b) ++placed;
  }
  return placed < length;
}

}  // namespace

int WideCharToMultiByte(std::int32_t codePage, std::uint32_t flags, const char16_t* wideCharStr,
                        int wideCharCount, char* multiByteStr, int multiByteCount,
                        const char* defaultChar, bool* usedDefaultChar) noexcept {
  const CodePageInfo* page = FindCodePage(codePage);
  const int length = SourceLength(wideCharStr, wideCharCount);
  if (page == nullptr || flags != WC_NO_BEST_FIT_CHARS || length == 0 || multiByteCount < 0) {
    return 0;
  }
  if (multiByteCount == 0) return length;  // single-byte page: one byte per code unit
  if (multiByteStr == nullptr || multiByteCount < length) return 0;

  const char fallback = defaultChar != nullptr ? *defaultChar : static_cast<char>(page->defaultChar);
  bool usedDefault = false;
  if (IsAscendingRun(wideCharStr, length)) {
    usedDefault = ConvertAscendingRun(*page, wideCharStr[0], length, multiByteStr, fallback);
    if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault;
    return length;
  }
  const ReverseTable reverse(*page);
  for (int i = 0; i < length; ++i) {
    std::uint8_t byte = 0;
    if (reverse.Find(wideCharStr[i], byte)) {
      multiByteStr[i] = static_cast<char>(byte);
    } else {
      multiByteStr[i] = fallback;
      usedDefault = true;
    }
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault;
  return length;
}

int MultiByteToWideChar(std::int32_t codePage, std::uint32_t flags, const char* multiByteStr,
                        int multiByteCount, char16_t* wideCharStr, int wideCharCount) noexcept {
  const CodePageInfo* page = FindCodePage(codePage);
  const int length = SourceLength(multiByteStr, multiByteCount);
  if (page == nullptr || flags != 0 || length == 0 || wideCharCount < 0) return 0;
  if (wideCharCount == 0) return length;  // single-byte page: one code unit per byte
  if (wideCharStr == nullptr || wideCharCount < length) return 0;

  for (int i = 0; i < length; ++i) {
    wideCharStr[i] = page->byteToCodeUnit[static_cast<std::uint8_t>(multiByteStr[i])];
  }
  return length;
}

}  // namespace Velmo::Version6::CodePage
