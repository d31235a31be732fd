#include "cli/CodePageNames.h"

#include <algorithm>
#include <limits>

#include "velmo/version6/version6.h"

namespace v6conv {

std::vector<std::string> CodePageNames(std::int32_t number) {
  std::vector<std::string> names;
  v6_code_page page{};
  for (std::size_t index = 0; v6_code_page_at(index, &page) != 0; ++index) {
    if (page.number != number) continue;
    for (std::string_view rest(page.names); !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      names.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return names;
}

std::optional<std::int32_t> ParseCodePage(std::string_view text) {
  std::int64_t number = 0;
  if (v6_code_page_from_name(text.data(), text.size(), &number) == 0 ||
      number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

const std::vector<StandardDifferences>& DifferencesFromStandards() {
  // Found by comparing each page with the standard's table and with glibc iconv's table of the
  // same name. Bytes a standard leaves undefined are not listed: they get Windows' values.
  static const std::vector<StandardDifferences> differences = {
      {708, "asmo-708", "ASMO 708 (ISO 8859-6)", {},
       "0x80-0x99, 0xA0 and 0xAD (C1 controls, NBSP and soft hyphen in the standard) and most bytes the "
       "standard leaves undefined hold Windows' DOS Arabic page: box drawing, accented letters"},
      {21866, "koi8-u", "KOI8-U (RFC 2319)", {{0xAE, 0x045E, 0x255D}, {0xBE, 0x040E, 0x256C}}, nullptr},
      {28597, "iso-8859-7", "ISO 8859-7:2003",
       {{0xA1, 0x02BD, 0x2018}, {0xA2, 0x02BC, 0x2019}, {0xA4, 0xF7C2, 0x20AC}, {0xA5, 0xF7C3, 0x20AF},
        {0xAA, 0xF7C4, 0x037A}},
       "Windows keeps the 1987 edition"},
      {28598, "iso-8859-8", "ISO 8859-8", {{0xAF, 0x203E, 0x00AF}, {0xFD, 0xF7BF, 0x200E}, {0xFE, 0xF7C0, 0x200F}},
       nullptr},
      {38598, "iso-8859-8-i", "ISO 8859-8", {{0xAF, 0x203E, 0x00AF}, {0xFD, 0xF7BF, 0x200E}, {0xFE, 0xF7C0, 0x200F}},
       nullptr},
      {20127, "us-ascii", "ASCII", {},
       "0x80-0xFF, undefined in ASCII, give the byte without its high bit (U+0000-U+007F)"},
      {10000, "macintosh", "Apple's Mac OS Roman", {{0xBD, 0x2126, 0x03A9}}, nullptr},
      {10004, "x-mac-arabic", "Apple's Mac OS Arabic", {{0xC0, 0x066D, 0x274A}},
       "26 right-to-left copies of ASCII signs (in 0xA0-0xAF, 0xBA-0xBE, 0xDB-0xDF, 0xFB-0xFD) give "
       "private-use code units U+F827-U+F840"},
      {10005, "x-mac-hebrew", "Apple's Mac OS Hebrew", {},
       "43 bytes from 0xA0 up that Apple reads as right-to-left ASCII signs or as sequences give "
       "private-use code units U+F7FC-U+F826"},
      {10006, "x-mac-greek", "Apple's Mac OS Greek", {{0x9C, 0x00AD, 0x20AC}, {0xAF, 0x0387, 0x00B7}, {0xFF, 0xF8A0, 0x00AD}},
       nullptr},
      {10007, "x-mac-cyrillic", "Apple's Mac OS Cyrillic",
       {{0xA2, 0x00A2, 0x0490}, {0xB6, 0x2202, 0x0491}, {0xFF, 0x00A4, 0x20AC}}, nullptr},
      {10010, "x-mac-romanian", "Apple's Mac OS Romanian",
       {{0xAF, 0x015E, 0x0218}, {0xBD, 0x2126, 0x03A9}, {0xBF, 0x015F, 0x0219}, {0xDB, 0x00A4, 0x20AC},
        {0xDE, 0x0162, 0x021A}, {0xDF, 0x0163, 0x021B}},
       nullptr},
      {10079, "x-mac-icelandic", "Apple's Mac OS Icelandic", {{0xBD, 0x2126, 0x03A9}, {0xDB, 0x00A4, 0x20AC}}, nullptr},
      {10081, "x-mac-turkish", "Apple's Mac OS Turkish", {{0xBD, 0x2126, 0x03A9}}, nullptr},
      {10082, "x-mac-croatian", "Apple's Mac OS Croatian", {{0xBD, 0x2126, 0x03A9}, {0xDB, 0x00A4, 0x20AC}}, nullptr},
      {864, "ibm864", "iconv's IBM864", {{0x25, 0x0025, 0x066A}}, nullptr},
      {870, "ibm870", "iconv's IBM870", {{0xB0, 0x02D9, 0x00B7}}, nullptr},
      {875, "ibm875", "iconv's IBM875", {{0x74, 0x00A0, 0x2207}, {0xDD, 0x0387, 0x00B7}}, nullptr},
      {1026, "ibm1026", "iconv's IBM1026", {{0x9D, 0x00B8, 0x02DB}, {0xBC, 0x00AF, 0x2014}}, nullptr},
      {1047, "ibm1047", "iconv's IBM1047", {{0x15, 0x000A, 0x0085}, {0x25, 0x0085, 0x000A}}, nullptr},
      {20278, "ibm278", "iconv's IBM278", {{0x71, 0x005C, 0x00C9}, {0xE0, 0x00C9, 0x005C}}, nullptr},
      {20285, "ibm285", "iconv's IBM285", {{0xA1, 0x00AF, 0x203E}}, nullptr},
      {20871, "ibm871", "iconv's IBM871", {{0x4A, 0x00DE, 0x00FE}, {0xC0, 0x00FE, 0x00DE}}, nullptr},
      {20880, "ibm880", "iconv's IBM880", {{0x6A, 0x007C, 0x00A6}}, nullptr},
  };
  return differences;
}

}  // namespace v6conv
