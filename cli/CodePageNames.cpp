#include "cli/CodePageNames.h"

#include <charconv>

namespace v6conv {
namespace {

using Velmo::Version6::CodePageInfo;
using Velmo::Version6::SupportedCodePages;

// Pages whose usual name does not follow from their number and family.
struct IrregularName {
  std::int32_t number;
  const char* name;
};
constexpr IrregularName kIrregularNames[] = {
    {708, "asmo-708"},           {720, "dos-720"},           {10004, "x-mac-arabic"},
    {10007, "x-mac-cyrillic"},   {10010, "x-mac-romanian"},  {10017, "x-mac-ukrainian"},
    {10029, "x-mac-ce"},         {10082, "x-mac-croatian"},  {20866, "koi8-r"},
    {21866, "koi8-u"},           {29001, "x-europa"},        {38598, "iso-8859-8-i"},
};

// ISO 8859 part k is Windows code page 28590 + k.
constexpr std::int32_t kIso8859Base = 28590;
constexpr std::int32_t kIso8859Last = 28605;
// IBM's own EBCDIC numbers above 1000 got 20000 added in Windows (20273 is IBM273).
constexpr std::int32_t kWindowsEbcdicOffset = 20000;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lower case, without '-', '_' and blanks, so that "ISO_8859-15" and "iso-8859-15" compare equal.
std::string Normalise(std::string_view name) {
  std::string result;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

// Zero-padded to three digits, as in "cp037".
std::string Digits(std::int32_t number) {
  std::string digits = std::to_string(number);
  return digits.size() < 3 ? std::string(3 - digits.size(), '0') + digits : digits;
}

}  // namespace

std::vector<std::string> CodePageNames(const CodePageInfo& codePage) {
  const std::int32_t number = codePage.number;
  std::vector<std::string> names{"cp" + Digits(number)};
  if (StartsWith(codePage.name, "OEM ")) names.push_back("ibm" + Digits(number));
  if (StartsWith(codePage.name, "IBM EBCDIC ")) {
    names.push_back("ibm" + Digits(number > kWindowsEbcdicOffset ? number - kWindowsEbcdicOffset : number));
  }
  if (codePage.name.ends_with("(Windows)")) names.push_back("windows-" + std::to_string(number));
  if (number > kIso8859Base && number <= kIso8859Last) {
    names.push_back("iso-8859-" + std::to_string(number - kIso8859Base));
  }
  for (const IrregularName& irregular : kIrregularNames) {
    if (irregular.number == number) names.emplace_back(irregular.name);
  }
  return names;
}

std::optional<std::int32_t> ParseCodePage(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc() && end == text.data() + text.size()) return number;

  const std::string wanted = Normalise(text);
  if (wanted.empty()) return std::nullopt;
  // "cp" and any number, so that "cp932" gets the converter's message rather than a usage error.
  if (StartsWith(wanted, "cp") && wanted.size() > 2) {
    const char* digits = wanted.data() + 2;
    const auto [cpEnd, cpError] = std::from_chars(digits, wanted.data() + wanted.size(), number);
    if (cpError == std::errc() && cpEnd == wanted.data() + wanted.size()) return number;
  }
  for (const CodePageInfo& codePage : SupportedCodePages()) {
    for (const std::string& name : CodePageNames(codePage)) {
      if (Normalise(name) == wanted) return codePage.number;
    }
  }
  return std::nullopt;
}

}  // namespace v6conv
