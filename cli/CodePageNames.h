#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v6conv {

// The names of a supported code page as the library lists them, the usual one first: "cp850"
// and "ibm850" for 850, "cp1252" and "windows-1252" for 1252. Empty for an unsupported page.
std::vector<std::string> CodePageNames(std::int32_t number);

// A code page given as a number ("850") or by name, as the library reads it (without regard to
// case, '-', '_' or blanks: "CP850", "ISO_8859-15"). A number is returned even when it is not
// supported (the converter then says so); nullopt when the text is neither a number of 32 bits
// nor a known name.
std::optional<std::int32_t> ParseCodePage(std::string_view text);

// A byte that a page's Windows table reads differently from the standard one of its names
// comes from (or from iconv's table of that name).
struct ByteDifference {
  std::uint8_t byte;
  char16_t windows;
  char16_t standard;
};

// Where a page's Windows table, which every name of the page gives, departs from a standard:
// the differing bytes, and a remark for what is not listed byte by byte.
struct StandardDifferences {
  std::int32_t number;
  const char* name;      // the page's name that suggests the standard, e.g. "koi8-u"
  const char* standard;  // e.g. "KOI8-U (RFC 2319)"
  std::vector<ByteDifference> bytes;
  const char* remark;  // nullptr when the bytes say it all
};
const std::vector<StandardDifferences>& DifferencesFromStandards();

}  // namespace v6conv
