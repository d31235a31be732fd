// The code page tables against their data files, and the contract of the code page services.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>

#include "ExpectedWayBack.h"
#include "TestSupport.h"
#include "codepage/CodePageServices.h"
#include "codepage/SharedUnitBytes.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6 {
namespace {

using CodePage::MultiByteToWideChar;
using CodePage::WC_NO_BEST_FIT_CHARS;
using CodePage::WideCharToMultiByte;

struct DataFile {
  std::string name;
  int defaultChar = -1;
  std::map<int, int> table;
  std::map<int, int> sharedUnitBytes;  // the WCTABLE section: code unit -> byte
};

// An independent reading of a data file, to check the generated tables against.
DataFile ReadDataFile(const std::filesystem::path& path) {
  DataFile data;
  std::ifstream in(path);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    const std::string comment = line.find(';') == std::string::npos ? "" : line.substr(line.find(';') + 1);
    std::istringstream fields(line.substr(0, line.find(';')));
    std::string first;
    if (!(fields >> first)) continue;
    if (first == "CODEPAGE") {
      data.name = comment;
    } else if (first == "CPINFO") {
      std::string size, defaultChar;
      fields >> size >> defaultChar;
      data.defaultChar = std::stoi(defaultChar, nullptr, 16);
    } else if (first == "MBTABLE" || first == "WCTABLE") {
      section = first;
    } else if (first.rfind("0x", 0) == 0) {
      std::string second;
      fields >> second;
      auto& rows = section == "WCTABLE" ? data.sharedUnitBytes : data.table;
      rows[std::stoi(first, nullptr, 16)] = std::stoi(second, nullptr, 16);
    }
  }
  return data;
}

TEST(CodePageTables, AgreeWithTheDataFiles) {
  std::map<int, std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VERSION6_CODEPAGE_DATA_DIR)) {
    if (entry.path().extension() == ".txt") files[std::stoi(entry.path().stem().string())] = entry.path();
  }
  ASSERT_EQ(files.size(), SupportedCodePages().size());
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    ASSERT_TRUE(files.count(page.number));
    const DataFile data = ReadDataFile(files[page.number]);
    EXPECT_EQ(page.name, data.name);
    EXPECT_EQ(page.defaultChar, data.defaultChar);
    ASSERT_EQ(data.table.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(page.byteToCodeUnit[b], data.table.at(b)) << "byte " << b;
    std::map<int, int> generatedSharedUnitBytes;
    for (const SharedUnitByte& stated : SharedUnitBytes(page.number)) {
      EXPECT_EQ(stated.codePage, page.number);
      generatedSharedUnitBytes[stated.unit] = stated.byte;
    }
    EXPECT_EQ(generatedSharedUnitBytes, data.sharedUnitBytes);
    EXPECT_EQ(FindCodePage(page.number), &page);
  }
}

TEST(CodePageTables, AreSortedSoLookupFindsEveryPage) {
  const auto pages = SupportedCodePages();
  EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end(),
                             [](const CodePageInfo& a, const CodePageInfo& b) { return a.number < b.number; }));
}

// Every code unit of every page: the byte the page states for it or the lowest byte that has it,
// else the default character.
TEST(CodePageServices, WideCharToMultiByteTakesNoBestFit) {
  std::u16string all(65535, u'\0');
  std::iota(all.begin(), all.end(), u'\1');
  std::string bytes(all.size(), '\0');
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    const auto wayBack = Testing::ExpectedWayBack(page);
    bool usedDefault = false;
    ASSERT_EQ(WideCharToMultiByte(page.number, WC_NO_BEST_FIT_CHARS, all.data(), static_cast<int>(all.size()),
                                  bytes.data(), static_cast<int>(bytes.size()), nullptr, &usedDefault),
              65535);
    EXPECT_TRUE(usedDefault);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const int expected = wayBack[all[i]] >= 0 ? wayBack[all[i]] : page.defaultChar;
      ASSERT_EQ(static_cast<std::uint8_t>(bytes[i]), expected) << "code unit " << int(all[i]);
    }
  }
}

// Runs of consecutive code units (which the service converts from the page's 256 entries) and
// the same units out of order (looked up one by one): the same bytes and the same flag, where
// the run has a unit without a byte and where all have one, across the wrap from 65535 to 0.
TEST(CodePageServices, ConsecutiveRunsConvertAsSingleUnitsDo) {
  struct Run {
    char16_t first;
    int length;
  };
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    const auto wayBack = Testing::ExpectedWayBack(page);
    for (const Run run : {Run{0x41, 26}, Run{0x00, 256}, Run{0x7F, 300}, Run{0x2500, 200}, Run{0xFFF0, 40},
                          Run{0xFFFF, 2}, Run{0x0001, 65535}, Run{0x0000, 65536}}) {
      std::u16string units(static_cast<std::size_t>(run.length), u'\0');
      for (int i = 0; i < run.length; ++i) units[static_cast<std::size_t>(i)] = static_cast<char16_t>(run.first + i);
      std::u16string shuffled = units;
      if (shuffled.size() > 1) std::swap(shuffled.front(), shuffled.back());
      for (const std::u16string* text : {&units, &shuffled}) {
        std::string bytes(text->size(), '\0');
        bool usedDefault = false;
        ASSERT_EQ(WideCharToMultiByte(page.number, WC_NO_BEST_FIT_CHARS, text->data(), run.length, bytes.data(),
                                      run.length, nullptr, &usedDefault),
                  run.length);
        bool expectDefault = false;
        for (std::size_t i = 0; i < text->size(); ++i) {
          const int byte = wayBack[(*text)[i]];
          expectDefault |= byte < 0;
          ASSERT_EQ(static_cast<std::uint8_t>(bytes[i]), byte >= 0 ? byte : page.defaultChar)
              << "run from " << int{run.first} << ", code unit " << int{(*text)[i]};
        }
        EXPECT_EQ(usedDefault, expectDefault) << "run from " << int{run.first};
      }
    }
  }
}

TEST(CodePageServices, MultiByteToWideCharReadsTheTable) {
  std::string bytes(256, '\0');
  std::iota(bytes.begin(), bytes.end(), '\0');
  std::u16string units(256, u'\0');
  for (const CodePageInfo& page : SupportedCodePages()) {
    ASSERT_EQ(MultiByteToWideChar(page.number, 0, bytes.data(), 256, units.data(), 256), 256);
    EXPECT_EQ(units, std::u16string(page.byteToCodeUnit.begin(), page.byteToCodeUnit.end())) << page.number;
  }
}

TEST(CodePageServices, SharedCodeUnitMapsBackToTheLowestByte) {
  // Page 875 gives U+001A to two bytes.
  const CodePageInfo* page = FindCodePage(875);
  ASSERT_NE(page, nullptr);
  int first = -1;
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (page->byteToCodeUnit[b] == u'\x1a') {
      if (first < 0) first = b;
      ++count;
    }
  }
  ASSERT_GT(count, 1);
  const char16_t unit[] = u"\x1a";
  char byte = 0;
  ASSERT_EQ(WideCharToMultiByte(875, WC_NO_BEST_FIT_CHARS, unit, 1, &byte, 1, nullptr, nullptr), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(byte), first);
}

// On the Thai Mac page, 12 code units have a second (or third and fourth) byte below 0xA0; Windows
// gives each the byte of the character's own place.
TEST(CodePageServices, ThaiMacPageGivesSharedCodeUnitsTheirOwnPlace) {
  struct Case {
    char16_t unit;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {u'\u0e31', 0xD1}, {u'\u0e34', 0xD4}, {u'\u0e35', 0xD5}, {u'\u0e36', 0xD6},
      {u'\u0e37', 0xD7}, {u'\u0e47', 0xE7}, {u'\u0e48', 0xE8}, {u'\u0e49', 0xE9},
      {u'\u0e4a', 0xEA}, {u'\u0e4b', 0xEB}, {u'\u0e4c', 0xEC}, {u'\u0e4d', 0xED},
  };
  const CodePageInfo* page = FindCodePage(10021);
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    ASSERT_EQ(page->byteToCodeUnit[c.byte], c.unit);
    ASSERT_GT(std::count(page->byteToCodeUnit.begin(), page->byteToCodeUnit.end(), c.unit), 1)
        << "a code unit that several bytes share";
    char byte = 0;
    ASSERT_EQ(WideCharToMultiByte(10021, WC_NO_BEST_FIT_CHARS, &c.unit, 1, &byte, 1, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(byte), c.byte);
  }
}

TEST(CodePageServices, DefaultCharacterAndItsFlag) {
  const char16_t text[] = u"A\u20ac?";  // the euro sign is not in page 437
  char out[4] = {};
  bool usedDefault = false;
  ASSERT_EQ(WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, text, 3, out, 4, nullptr, &usedDefault), 3);
  EXPECT_EQ(std::string(out, 3), "A??");
  EXPECT_TRUE(usedDefault);

  const char given = '#';
  ASSERT_EQ(WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, text, 3, out, 4, &given, &usedDefault), 3);
  EXPECT_EQ(std::string(out, 3), "A#?");

  ASSERT_EQ(WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, u"A?", 2, out, 4, nullptr, &usedDefault), 2);
  EXPECT_FALSE(usedDefault) << "a real question mark is not the default character";

  // An EBCDIC page's default character is its own question mark, 0x6F.
  ASSERT_EQ(WideCharToMultiByte(37, WC_NO_BEST_FIT_CHARS, u"\u20ac", 1, out, 4, nullptr, nullptr), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(out[0]), 0x6F);
}

TEST(CodePageServices, NulTerminatedSourceCountsTheTerminator) {
  char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(WideCharToMultiByte(850, WC_NO_BEST_FIT_CHARS, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(850, WC_NO_BEST_FIT_CHARS, u"abc", -1, out, 8, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(out, 5), std::string("abc\0x", 5));

  char16_t wide[8] = {};
  EXPECT_EQ(MultiByteToWideChar(850, 0, "ab\x81", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(850, 0, "ab\x81", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ab\u00fc\0", 4));
}

struct FailureCase {
  const char* what;
  std::int32_t codePage;
  std::uint32_t flags;
  int sourceCount;
  int outputCount;
  bool nullSource;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class CodePageServicesFail : public testing::TestWithParam<FailureCase> {};

TEST_P(CodePageServicesFail, ReportZero) {
  const FailureCase& c = GetParam();
  char bytes[8] = {};
  char16_t units[8] = {};
  const char16_t* wideSource = c.nullSource ? nullptr : u"abcd";
  const char* byteSource = c.nullSource ? nullptr : "abcd";
  EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, wideSource, c.sourceCount, bytes, c.outputCount, nullptr, nullptr), 0);
  const std::uint32_t byteFlags = c.flags == WC_NO_BEST_FIT_CHARS ? 0 : c.flags;
  EXPECT_EQ(MultiByteToWideChar(c.codePage, byteFlags, byteSource, c.sourceCount, units, c.outputCount), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageServicesFail,
    testing::Values(FailureCase{"system default alias 0", 0, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"system default alias 1", 1, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"system default alias 3", 3, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"multi-byte 932", 932, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"UTF-8", 65001, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"left out 20105", 20105, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"negative", -850, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"largest", INT32_MAX, WC_NO_BEST_FIT_CHARS, 4, 8, false},
                    FailureCase{"unsupported flag", 850, 0x2, 4, 8, false},
                    FailureCase{"output too small", 850, WC_NO_BEST_FIT_CHARS, 4, 3, false},
                    FailureCase{"zero source count", 850, WC_NO_BEST_FIT_CHARS, 0, 8, false},
                    FailureCase{"negative source count", 850, WC_NO_BEST_FIT_CHARS, -2, 8, false},
                    FailureCase{"negative output count", 850, WC_NO_BEST_FIT_CHARS, 4, -1, false},
                    FailureCase{"null source", 850, WC_NO_BEST_FIT_CHARS, 4, 8, true}),
    [](const auto& info) { return Testing::TestName(info.param.what); });

}  // namespace
}  // namespace Velmo::Version6
