#include "codepage/CodePageNames.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace Velmo::Version6 {
namespace {

struct NamedCodePage {
  std::int32_t number;
  const char* names;
};

// Every supported code page, in ascending order of number (CApiTest checks both), with the
// names in common use: Windows' and IBM's, the ISO, KOI8 and Apple names .NET gives these pages,
// and iconv's short names of the Latin alphabets.
constexpr NamedCodePage kNamedCodePages[] = {
    {37, "cp037,ibm037"},
    {437, "cp437,ibm437"},
    {500, "cp500,ibm500"},
    {708, "cp708,asmo-708"},
    {720, "cp720,dos-720"},
    {737, "cp737,ibm737"},
    {775, "cp775,ibm775"},
    {850, "cp850,ibm850"},
    {852, "cp852,ibm852"},
    {855, "cp855,ibm855"},
    {857, "cp857,ibm857"},
    {858, "cp858,ibm858"},
    {860, "cp860,ibm860"},
    {861, "cp861,ibm861"},
    {862, "cp862,ibm862"},
    {863, "cp863,ibm863"},
    {864, "cp864,ibm864"},
    {865, "cp865,ibm865"},
    {866, "cp866,ibm866"},
    {869, "cp869,ibm869"},
    {870, "cp870,ibm870"},
    {874, "cp874,windows-874"},
    {875, "cp875,ibm875"},
    {1026, "cp1026,ibm1026"},
    {1047, "cp1047,ibm1047"},
    {1140, "cp1140,ibm1140"},
    {1141, "cp1141,ibm1141"},
    {1142, "cp1142,ibm1142"},
    {1143, "cp1143,ibm1143"},
    {1144, "cp1144,ibm1144"},
    {1145, "cp1145,ibm1145"},
    {1146, "cp1146,ibm1146"},
    {1147, "cp1147,ibm1147"},
    {1148, "cp1148,ibm1148"},
    {1149, "cp1149,ibm1149"},
    {1250, "cp1250,windows-1250"},
    {1251, "cp1251,windows-1251"},
    {1252, "cp1252,windows-1252"},
    {1253, "cp1253,windows-1253"},
    {1254, "cp1254,windows-1254"},
    {1255, "cp1255,windows-1255"},
    {1256, "cp1256,windows-1256"},
    {1257, "cp1257,windows-1257"},
    {1258, "cp1258,windows-1258"},
    {10000, "cp10000,macintosh,mac"},
    {10004, "cp10004,x-mac-arabic"},
    {10005, "cp10005,x-mac-hebrew"},
    {10006, "cp10006,x-mac-greek"},
    {10007, "cp10007,x-mac-cyrillic"},
    {10010, "cp10010,x-mac-romanian"},
    {10017, "cp10017,x-mac-ukrainian"},
    {10021, "cp10021,x-mac-thai"},
    {10029, "cp10029,x-mac-ce"},
    {10079, "cp10079,x-mac-icelandic"},
    {10081, "cp10081,x-mac-turkish"},
    {10082, "cp10082,x-mac-croatian"},
    {20127, "cp20127,us-ascii,ascii"},
    {20273, "cp20273,ibm273"},
    {20277, "cp20277,ibm277"},
    {20278, "cp20278,ibm278"},
    {20280, "cp20280,ibm280"},
    {20284, "cp20284,ibm284"},
    {20285, "cp20285,ibm285"},
    {20297, "cp20297,ibm297"},
    {20866, "cp20866,koi8-r"},
    {20871, "cp20871,ibm871"},
    {20880, "cp20880,ibm880"},
    {21025, "cp21025,ibm1025"},
    {21866, "cp21866,koi8-u"},
    {28591, "cp28591,iso-8859-1,latin1,l1"},
    {28592, "cp28592,iso-8859-2,latin2,l2"},
    {28593, "cp28593,iso-8859-3,latin3,l3"},
    {28594, "cp28594,iso-8859-4,latin4,l4"},
    {28595, "cp28595,iso-8859-5"},
    {28596, "cp28596,iso-8859-6"},
    {28597, "cp28597,iso-8859-7"},
    {28598, "cp28598,iso-8859-8"},
    {28599, "cp28599,iso-8859-9,latin5,l5"},
    {28603, "cp28603,iso-8859-13,latin7,l7"},
    {28605, "cp28605,iso-8859-15,latin9"},
    {29001, "cp29001,x-europa"},
    {38598, "cp38598,iso-8859-8-i"},
};

constexpr int kEnd = -1;

// The characters of a name as names are compared: ASCII letters in lower case, with '-', '_'
// and blanks left out, so that "ISO_8859-15" reads as "iso885915".
class NameReader {
 public:
  explicit NameReader(std::string_view text) noexcept : rest_(text) {}

  // The next character, or kEnd.
  int Next() noexcept {
    while (!rest_.empty() && (rest_.front() == '-' || rest_.front() == '_' || rest_.front() == ' ')) {
      rest_.remove_prefix(1);
    }
    if (rest_.empty()) return kEnd;
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
  }

 private:
  std::string_view rest_;
};

bool SameName(std::string_view text, std::string_view name) noexcept {
  NameReader textReader(text);
  NameReader nameReader(name);
  while (true) {
    const int c = textReader.Next();
    if (c != nameReader.Next()) return false;
    if (c == kEnd) return true;
  }
}

// The whole text as a number, "-1" included.
std::optional<std::int64_t> WholeNumber(std::string_view text) noexcept {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// "cp" (optional) and decimal digits as names are compared ("CP850", "cp-850", "8_50").
std::optional<std::int64_t> PrefixedNumber(std::string_view text) noexcept {
  NameReader reader(text);
  int c = reader.Next();
  if (c == 'c') {
    if (reader.Next() != 'p') return std::nullopt;
    c = reader.Next();
  }
  if (c == kEnd) return std::nullopt;
  std::int64_t number = 0;
  for (; c != kEnd; c = reader.Next()) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (number > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace

const char* CodePageNames(std::int32_t number) noexcept {
  const auto* found = std::lower_bound(std::begin(kNamedCodePages), std::end(kNamedCodePages), number,
                                       [](const NamedCodePage& page, std::int32_t n) { return page.number < n; });
  return found != std::end(kNamedCodePages) && found->number == number ? found->names : nullptr;
}

std::optional<std::int64_t> CodePageFromName(std::string_view text) noexcept {
  if (const auto number = WholeNumber(text)) return number;
  if (const auto number = PrefixedNumber(text)) return number;
  for (const NamedCodePage& page : kNamedCodePages) {
    std::string_view names(page.names);
    while (!names.empty()) {
      const auto comma = std::min(names.find(','), names.size());
      if (SameName(text, names.substr(0, comma))) return page.number;
      names.remove_prefix(std::min(comma + 1, names.size()));
    }
  }
  return std::nullopt;
}

}  // namespace Velmo::Version6
