// Code page names for --codepage and --list-codepages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/CodePageNames.h"
#include "velmo/version6/CodePages.h"

namespace v6conv {
namespace {

using Velmo::Version6::CodePageInfo;
using Velmo::Version6::SupportedCodePages;

TEST(CodePageNames, EveryNameLeadsBackToItsPageWhateverTheCase) {
  std::map<std::string, std::int32_t> owner;
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    EXPECT_EQ(ParseCodePage(std::to_string(page.number)), page.number);
    const auto names = CodePageNames(page.number);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
      const auto [existing, inserted] = owner.emplace(name, page.number);
      EXPECT_TRUE(inserted) << name << " also names " << existing->second;
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(ParseCodePage(name), page.number) << name;
      EXPECT_EQ(ParseCodePage(upper), page.number) << upper;
    }
  }
}

// What --list-codepages and the README say about Windows' tables against the standards holds for
// the tables in use, and names a page by one of its own names.
TEST(CodePageNames, DifferencesFromStandardsHoldForTheTables) {
  for (const StandardDifferences& page : DifferencesFromStandards()) {
    SCOPED_TRACE(page.name);
    const CodePageInfo* info = Velmo::Version6::FindCodePage(page.number);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ParseCodePage(page.name), page.number);
    EXPECT_TRUE(!page.bytes.empty() || page.remark != nullptr);
    for (const ByteDifference& difference : page.bytes) {
      EXPECT_EQ(info->byteToCodeUnit[difference.byte], difference.windows) << "byte " << int(difference.byte);
      EXPECT_NE(difference.windows, difference.standard) << "byte " << int(difference.byte);
    }
  }
}

struct NameCase {
  const char* text;
  std::optional<std::int32_t> codePage;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseCodePageCases : public testing::TestWithParam<NameCase> {};

TEST_P(ParseCodePageCases, KnowsTheUsualNames) {
  EXPECT_EQ(ParseCodePage(GetParam().text), GetParam().codePage) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCodePageCases,
    testing::Values(NameCase{"850", 850}, NameCase{"cp850", 850}, NameCase{"CP850", 850}, NameCase{"ibm850", 850},
                    NameCase{"IBM437", 437}, NameCase{"windows-1252", 1252}, NameCase{"Windows-1250", 1250},
                    NameCase{"windows-874", 874}, NameCase{"koi8-r", 20866}, NameCase{"KOI8-U", 21866},
                    NameCase{"iso-8859-15", 28605}, NameCase{"ISO_8859-1", 28591}, NameCase{"iso8859-5", 28595},
                    NameCase{"iso-8859-8-i", 38598}, NameCase{"cp037", 37}, NameCase{"cp37", 37},
                    NameCase{"ibm037", 37}, NameCase{"ibm273", 20273}, NameCase{"x-mac-ce", 10029},
                    // What iconv users reach for, and the pages that came with them.
                    NameCase{"latin1", 28591}, NameCase{"L1", 28591}, NameCase{"latin-9", 28605},
                    NameCase{"Latin5", 28599}, NameCase{"ascii", 20127}, NameCase{"US-ASCII", 20127},
                    NameCase{"macintosh", 10000}, NameCase{"MAC", 10000}, NameCase{"x-mac-greek", 10006},
                    NameCase{"x-mac-hebrew", 10005}, NameCase{"x-mac-thai", 10021},
                    NameCase{"x-mac-icelandic", 10079}, NameCase{"x-mac-turkish", 10081},
                    NameCase{"iso-8859-3", 28593}, NameCase{"ISO-8859-7", 28597}, NameCase{"iso_8859-8", 28598},
                    NameCase{"latin6", std::nullopt}, NameCase{"l9", std::nullopt},
                    // A number or cp number that is not supported is left to the converter to refuse.
                    NameCase{"932", 932}, NameCase{"cp932", 932}, NameCase{"-1", -1},
                    NameCase{"", std::nullopt}, NameCase{"foo", std::nullopt}, NameCase{"cp", std::nullopt},
                    NameCase{"windows-", std::nullopt}, NameCase{"iso-8859-99", std::nullopt},
                    NameCase{"ibm1252", std::nullopt}, NameCase{"windows-850", std::nullopt},
                    NameCase{"850x", std::nullopt}, NameCase{"99999999999", std::nullopt}));

}  // namespace
}  // namespace v6conv
