// Reading mapping files: the file name rule, text mode, the "%u\t%u" line format, and finding
// the file without regard to case.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "velmo/version6/MappingFile.h"

namespace Velmo::Version6 {
namespace {

using Testing::TempFolder;
using Testing::ToUtf16;

TEST(MappingFileName, FollowsTheWindowsRule) {
  struct Case {
    std::u16string folder, language, expected;
  };
  const Case cases[] = {
      {u"C:\\V6", u"de", u"C:\\V6\\FONTS\\V6DataToWideChar_de.ASC"},
      {u"C:\\V6\\", u"de", u"C:\\V6\\FONTS\\V6DataToWideChar_de.ASC"},  // no second backslash
      {u"", u"de", u"\\FONTS\\V6DataToWideChar_de.ASC"},                // root of the drive
      {u"C:/V6/", u"de", u"C:/V6/\\FONTS\\V6DataToWideChar_de.ASC"},    // only '\' counts
      {u"C:\\V6", u"", u"C:\\V6\\FONTS\\V6DataToWideChar_.ASC"},
      {u"C:\\V6", u"pt-BR", u"C:\\V6\\FONTS\\V6DataToWideChar_pt-BR.ASC"},  // verbatim
  };
  for (const Case& c : cases) EXPECT_EQ(MappingFileName(c.folder, c.language), c.expected);
}

TEST(MappingFileName, LanguageCodesThatWouldLeaveTheFontsFolderAreUnsafe) {
  for (const char16_t* unsafe : {u"..\\x", u"../x", u"a/b", u"c:x", u"\\"}) EXPECT_TRUE(IsUnsafeLanguageCode(unsafe));
  for (const char16_t* safe : {u"", u"de", u"pt-BR", u"..", u"de.old"}) EXPECT_FALSE(IsUnsafeLanguageCode(safe));
}

struct Expected {
  MappingLineKind kind;
  std::string byteValue;  // MappingNumber::ToString(), for Pair and FirstNumberOnly
  std::string codeUnit;   // for Pair
  std::string noted = "";  // "hex " and "cr " for the flags, then any ignored text in brackets
};

std::vector<Expected> ReadLines(MappingFileReader& reader) {
  std::vector<Expected> lines;
  MappingLine line;
  while (reader.Next(line)) {
    EXPECT_EQ(line.number, lines.size() + 1);
    Expected e{line.kind, "", ""};
    if (line.kind == MappingLineKind::Pair || line.kind == MappingLineKind::FirstNumberOnly) {
      e.byteValue = line.byteValue.ToString();
    }
    if (line.kind == MappingLineKind::Pair) e.codeUnit = line.codeUnit.ToString();
    e.noted = std::string(line.hexadecimal ? "hex " : "") + (line.carriageReturn ? "cr " : "");
    if (!line.ignoredText.empty()) e.noted += "[" + line.ignoredText + (line.ignoredTextCut ? "..." : "") + "]";
    lines.push_back(e);
  }
  return lines;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.kind == b.kind && a.byteValue == b.byteValue && a.codeUnit == b.codeUnit && a.noted == b.noted;
}

// The lines of `content` read from a file; read from memory, they must be the same.
std::vector<Expected> ReadAll(const std::string& content) {
  TempFolder folder;
  folder.Write("m.ASC", content);
  MappingFileReader reader;
  InitReport report;
  EXPECT_TRUE(reader.Open(ToUtf16(folder.Path().string() + "/m.ASC"), report)) << report.Message();
  const std::vector<Expected> lines = ReadLines(reader);
  EXPECT_FALSE(reader.ReadFailed(report));

  reader.OpenContent(content);
  EXPECT_TRUE(ReadLines(reader) == lines) << "read from memory";
  EXPECT_FALSE(reader.ReadFailed(report));
  return lines;
}

constexpr auto kPair = MappingLineKind::Pair;
constexpr auto kFirst = MappingLineKind::FirstNumberOnly;
constexpr auto kNone = MappingLineKind::NoNumber;
constexpr auto kBlank = MappingLineKind::Blank;

struct LineCase {
  const char* what;
  std::string content;
  std::vector<Expected> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class MappingLines : public testing::TestWithParam<LineCase> {};

TEST_P(MappingLines, ParseAsFormattedInputWould) {
  const auto lines = ReadAll(GetParam().content);
  ASSERT_EQ(lines.size(), GetParam().lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(lines[i].kind, GetParam().lines[i].kind);
    EXPECT_EQ(lines[i].byteValue, GetParam().lines[i].byteValue);
    EXPECT_EQ(lines[i].codeUnit, GetParam().lines[i].codeUnit);
    EXPECT_EQ(lines[i].noted, GetParam().lines[i].noted);
  }
}

const LineCase kLineCases[] = {
    {"tab", "21\t167\n", {{kPair, "21", "167"}}},
    {"space for the tab", "21 167\n", {{kPair, "21", "167"}}},
    {"runs of blanks", " \t 21 \t\v\f 167\n", {{kPair, "21", "167"}}},
    {"trailing text ignored", "21\t167 section sign\t99\n", {{kPair, "21", "167", "[section sign\t99]"}}},
    {"long trailing text kept in part", "1 2 " + std::string(30, 'x') + "\n",
     {{kPair, "1", "2", "[" + std::string(MappingLine::kMaxKeptText, 'x') + "...]"}}},
    {"hexadecimal reads as 0", "0x15 0xA7\n21 0XA7\n0 x\n", {{kFirst, "0", "", "hex "}, {kPair, "21", "0", "hex [XA7]"}, {kFirst, "0", ""}}},
    {"CR-only line ends join the lines", "1\t2\r3\t4\rx\r\n5\t6\r  \r\n",
     {{kPair, "1", "2", "cr [3\t4\rx]"}, {kPair, "5", "6"}}},
    {"explicit plus", "+21\t+167\n", {{kPair, "21", "167"}}},
    {"minus as %u reads it", "-1\t-0\n", {{kPair, "-1", "-0"}}},
    {"huge number saturates", "99999999999999999999999\t1\n", {{kPair, ">18446744073709551615", "1"}}},
    {"leading zeros", "0021\t000167\n", {{kPair, "21", "167"}}},
    {"only first number", "21\n21\tx\n21x\t5\n", {{kFirst, "21", ""}, {kFirst, "21", ""}, {kFirst, "21", ""}}},
    {"sign without digits", "+\t5\n21\t-\n", {{kNone, "", ""}, {kFirst, "21", ""}}},
    {"text and blank lines", "header\n\n   \t\n;21\t167\n", {{kNone, "", ""}, {kBlank, "", ""}, {kBlank, "", ""}, {kNone, "", ""}}},
    {"CR LF line ends", "1\t2\r\n3\t4\r\n", {{kPair, "1", "2"}, {kPair, "3", "4"}}},
    {"lone CR is a blank, not a line end", "1\r2\n", {{kPair, "1", "2", "cr "}}},
    {"last line without line end", "1\t2\n3\t4", {{kPair, "1", "2"}, {kPair, "3", "4"}}},
    {"empty file", "", {}},
    {"Ctrl-Z ends the text", "1\t2\n3\t4\x1a\n5\t6\n", {{kPair, "1", "2"}, {kPair, "3", "4"}}},
    {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF" "1\t2\n", {{kPair, "1", "2"}}},
    {"byte-order mark only at the start", "1\t2\n\xEF\xBB\xBF" "3\t4\n", {{kPair, "1", "2"}, {kNone, "", ""}}},
    {"NUL ends what is parsed", std::string("1\0\t2\n3\t4\0 5\n", 12),
     {{kFirst, "1", ""}, {kPair, "3", "4", std::string("[\0 5]", 5)}}},
    {"non-ASCII bytes are not blanks", "\xA0" "1\t2\n1\xA0" "2\n", {{kNone, "", ""}, {kFirst, "1", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MappingLines, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return Testing::TestName(info.param.what); });

// Lines longer than the reader's buffer, and a lone CR or a CR LF split across two buffer
// fills, parse as if the file were read at once.
TEST(MappingLines, StreamAcrossBufferBoundaries) {
  constexpr std::size_t kBlock = 64 * 1024;
  const std::string longBlanks(3 * kBlock + 7, ' ');
  for (std::size_t crAt : {kBlock - 1, kBlock, 2 * kBlock - 1}) {
    SCOPED_TRACE(crAt);
    std::string content = std::string(crAt - 1, ' ') + "7\r8\n" + longBlanks + "9" + longBlanks + "10 tail\r\n11\t12";
    const auto lines = ReadAll(content);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].byteValue + "/" + lines[0].codeUnit, "7/8");
    EXPECT_EQ(lines[1].byteValue + "/" + lines[1].codeUnit, "9/10");
    EXPECT_EQ(lines[2].byteValue + "/" + lines[2].codeUnit, "11/12");
  }
}

// What a Ctrl-Z byte leaves unread, from a file and from memory: the line the byte stands on and
// the last line after it with text; nothing when only blanks and Ctrl-Z bytes follow it.
TEST(MappingLines, TextAfterCtrlZIsFound) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;  // "ctrlZLine-lastLine", or "none"
  };
  const Case cases[] = {
      {"lines after it", "1\t2\n3\t4\x1a\n5\t6\n\n7\t8", "2-5"},
      {"rest of its line", "1\t2\n\x1a" "3\t4\n", "2-2"},
      {"at the very start", "\x1a" "1\t2\n", "1-1"},
      {"last byte", "1\t2\n\x1a", "none"},
      {"padding and blanks", "1\t2\r\n\x1a\x1a\r\n \x1a\n", "none"},
      {"no Ctrl-Z", "1\t2\n3\t4\n", "none"},
      {"beyond the reader's buffer", std::string(70000, ' ') + "\x1a" + std::string(70000, '\n') + "x", "1-70001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("m.ASC", c.content);
    MappingFileReader reader;
    InitReport report;
    ASSERT_TRUE(reader.Open(ToUtf16(folder.Path().string() + "/m.ASC"), report)) << report.Message();
    for (int source = 0; source < 2; ++source) {
      ReadLines(reader);
      const auto ignored = reader.TextIgnoredAfterCtrlZ();
      EXPECT_EQ(ignored ? std::to_string(ignored->ctrlZLine) + "-" + std::to_string(ignored->lastLine) : "none",
                c.expected)
          << (source == 0 ? "from the file" : "from memory");
      EXPECT_FALSE(reader.ReadFailed(report));
      reader.OpenContent(c.content);
    }
  }
}

struct LookupCase {
  const char* what;
  std::vector<std::string> filesOnDisk;  // relative to the temporary folder
  std::string folder;                    // relative to the temporary folder
  std::string language;
  InitError expectedError;
  std::string expectedFile;  // relative, when found
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class MappingFileLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(MappingFileLookup, MatchesNamesWithoutRegardToCaseWhenUnique) {
  const LookupCase& c = GetParam();
  TempFolder temp;
  for (const std::string& file : c.filesOnDisk) temp.Write(file, "1\t2\n");
  const std::string root = temp.Path8() + "/";
  std::string expectedFile = root + c.expectedFile;
#if defined(_WIN32)
  // Windows matches names without regard to case itself: the path goes to it as given, with
  // Windows separators, and no two names in a folder differ only in case.
  if (c.expectedError == InitError::AmbiguousFileName) GTEST_SKIP() << "no names that differ only in case";
  expectedFile = Testing::Utf8(
      Testing::Utf8Path(root + c.folder + "\\FONTS\\V6DataToWideChar_" + c.language + ".ASC").make_preferred());
#endif
  MappingFileReader reader;
  InitReport report;
  const bool opened = reader.Open(MappingFileName(ToUtf16(root + c.folder), ToUtf16(c.language)), report);
  EXPECT_EQ(opened, c.expectedError == InitError::None);
  EXPECT_EQ(report.error, c.expectedError);
  if (opened) {
    EXPECT_EQ(report.mappingFile, expectedFile);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingFileLookup,
    testing::Values(
        LookupCase{"exact", {"V6/FONTS/V6DataToWideChar_de.ASC"}, "V6", "de", InitError::None,
                   "V6/FONTS/V6DataToWideChar_de.ASC"},
        LookupCase{"lower-case names", {"v6/fonts/v6datatowidechar_de.asc"}, "V6", "de", InitError::None,
                   "v6/fonts/v6datatowidechar_de.asc"},
        LookupCase{"language in other case", {"V6/FONTS/V6DataToWideChar_DE.ASC"}, "V6", "de", InitError::None,
                   "V6/FONTS/V6DataToWideChar_DE.ASC"},
        LookupCase{"exact wins over case variants",
                   {"V6/FONTS/V6DataToWideChar_de.ASC", "V6/FONTS/V6DataToWideChar_DE.ASC"}, "V6", "de",
                   InitError::None, "V6/FONTS/V6DataToWideChar_de.ASC"},
        LookupCase{"ambiguous",
                   {"V6/FONTS/V6DataToWideChar_de.ASC", "V6/FONTS/V6DataToWideChar_DE.ASC"}, "V6", "De",
                   InitError::AmbiguousFileName, ""},
        LookupCase{"ambiguous folder", {"V6/fonts/V6DataToWideChar_de.ASC", "V6/Fonts/V6DataToWideChar_de.ASC"},
                   "V6", "de", InitError::AmbiguousFileName, ""},
        LookupCase{"missing language", {"V6/FONTS/V6DataToWideChar_de.ASC"}, "V6", "fr", InitError::FileNotFound,
                   ""},
        LookupCase{"missing folder", {}, "V6", "de", InitError::FileNotFound, ""},
        LookupCase{"folder path with a trailing slash", {"V6/FONTS/V6DataToWideChar_de.ASC"}, "V6/", "de",
                   InitError::None, "V6//FONTS/V6DataToWideChar_de.ASC"},
        LookupCase{"a folder named like the file", {"V6/FONTS/V6DataToWideChar_de.ASC/x"}, "V6", "de",
                   InitError::NotARegularFile, ""}),
    [](const auto& info) { return Testing::TestName(info.param.what); });

// When the mapping file cannot be found, the report says which part is missing (the Version 6
// folder, its FONTS folder, or only the language's file) and names what is there instead.
struct MissingFileCase {
  const char* what;
  std::vector<std::string> filesOnDisk;  // relative to the temporary folder; a name ending in '/' is a folder
  std::string folder;                    // the Version 6 folder, relative to the temporary folder
  std::string language;
  InitError expectedError;
  std::string expectedDetail;  // with <root> for the temporary folder
};

void PrintTo(const MissingFileCase& c, std::ostream* os) { *os << c.what; }

class MappingFileExplanation : public testing::TestWithParam<MissingFileCase> {};

TEST_P(MappingFileExplanation, SaysWhatIsMissingAndWhatIsThere) {
  const MissingFileCase& c = GetParam();
  TempFolder temp;
  for (const std::string& file : c.filesOnDisk) {
    if (file.ends_with('/')) {
      std::filesystem::create_directories(temp.Path() / file);
    } else {
      temp.Write(file, "1\t2\n");
    }
  }
  const std::string root = temp.Path8() + "/";
  std::string expectedDetail = c.expectedDetail;
  for (std::size_t at; (at = expectedDetail.find("<root>")) != std::string::npos;) {
    expectedDetail.replace(at, 6, root);
  }
#if defined(_WIN32)
  // Windows matches names without regard to case itself: no two names in a folder differ only
  // in case, and a report names the path as given, with Windows separators.
  if (c.expectedError == InitError::AmbiguousFileName) GTEST_SKIP() << "no names that differ only in case";
  const auto asOnWindows = [](std::string text) {
    for (char& ch : text) ch = ch == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
#else
  const auto asOnWindows = [](const std::string& text) { return text; };
#endif
  MappingFileReader reader;
  InitReport report;
  EXPECT_FALSE(reader.OpenForLanguage(ToUtf16(root + c.folder), ToUtf16(c.language), report));
  EXPECT_EQ(report.error, c.expectedError);
  EXPECT_EQ(asOnWindows(report.detail), asOnWindows(expectedDetail));
  const std::string beginning = c.expectedError == InitError::FileNotFound
                                    ? ": mapping file not found: "
                                    : ": several names match when case is ignored: ";
  EXPECT_EQ(asOnWindows(report.Message()), asOnWindows(report.mappingFile + beginning + expectedDetail));
}

std::vector<std::string> ManyLanguages() {
  std::vector<std::string> files;
  for (char first = 'a'; first <= 'z'; ++first) {
    files.push_back("V6/FONTS/V6DataToWideChar_" + std::string{first, 'x'} + ".ASC");
  }
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingFileExplanation,
    testing::Values(
        MissingFileCase{"no Version 6 folder", {}, "V6", "de", InitError::FileNotFound,
                        "the Version 6 folder <root>V6 does not exist"},
        MissingFileCase{"Version 6 folder is a file", {"V6"}, "V6", "de", InitError::FileNotFound,
                        "the Version 6 folder <root>V6 is not a folder"},
        MissingFileCase{"no FONTS folder", {"V6/data/"}, "V6", "de", InitError::FileNotFound,
                        "<root>V6 has no FONTS folder"},
        MissingFileCase{"FONTS is a file", {"V6/fonts"}, "V6", "de", InitError::FileNotFound,
                        "<root>V6/fonts is not a folder"},
        MissingFileCase{"folder given is FONTS itself",
                        {"V6/FONTS/V6DataToWideChar_de.ASC", "V6/FONTS/v6datatowidechar_EN.asc"}, "V6/FONTS", "de",
                        InitError::FileNotFound,
                        "<root>V6/FONTS has no FONTS folder, but is one itself (it holds the languages EN and de): "
                        "give the Version 6 folder above it, <root>V6"},
        MissingFileCase{"empty folder named FONTS given", {"V6/Fonts/"}, "V6/Fonts", "de", InitError::FileNotFound,
                        "<root>V6/Fonts has no FONTS folder, but is one itself: give the Version 6 folder above it, "
                        "<root>V6"},
        MissingFileCase{"other languages only",
                        {"V6/FONTS/V6DataToWideChar_de.ASC", "V6/FONTS/v6datatowidechar_EN.asc", "V6/FONTS/readme.txt",
                         "V6/FONTS/V6DataToWideChar_.ASC.bak"},
                        "V6", "fr", InitError::FileNotFound,
                        "<root>V6/FONTS holds no file for this language; it holds the languages EN and de"},
        MissingFileCase{"no mapping files at all", {"V6/FONTS/readme.txt"}, "V6", "fr", InitError::FileNotFound,
                        "<root>V6/FONTS holds no mapping files (V6DataToWideChar_*.ASC)"},
        MissingFileCase{"many languages listed up to a bound", ManyLanguages(), "V6", "de", InitError::FileNotFound,
                        "<root>V6/FONTS holds no file for this language; it holds the languages ax, bx, cx, dx, ex, "
                        "fx, gx, hx, ix, jx, kx, lx, mx, nx, ox, px, qx, rx, sx, tx and 6 more"},
        MissingFileCase{"ambiguous file",
                        {"V6/FONTS/V6DataToWideChar_de.ASC", "V6/FONTS/V6DataToWideChar_DE.ASC"}, "V6", "De",
                        InitError::AmbiguousFileName,
                        "the files <root>V6/FONTS/V6DataToWideChar_DE.ASC and <root>V6/FONTS/V6DataToWideChar_de.ASC"},
        MissingFileCase{"ambiguous folder",
                        {"V6/fonts/V6DataToWideChar_de.ASC", "V6/Fonts/V6DataToWideChar_de.ASC", "V6/FoNTs/"}, "V6",
                        "de", InitError::AmbiguousFileName,
                        "the folders <root>V6/FoNTs, <root>V6/Fonts and <root>V6/fonts"}),
    [](const auto& info) { return Testing::TestName(info.param.what); });

// Symbolic links need privileges on Windows.
#if !defined(_WIN32)
TEST(MappingFileExplanation, NamesABrokenSymbolicLink) {
  // The link by its exact name, and found without regard to case.
  for (const char* linkName : {"FONTS/V6DataToWideChar_de.ASC", "fonts/v6datatowidechar_DE.asc"}) {
    SCOPED_TRACE(linkName);
    TempFolder temp;
    const auto link = temp.Path() / "V6" / linkName;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink("gone.ASC", link);
    MappingFileReader reader;
    InitReport report;
    EXPECT_FALSE(reader.OpenForLanguage(ToUtf16(temp.Path().string() + "/V6"), u"de", report));
    EXPECT_EQ(report.error, InitError::FileNotFound);
    EXPECT_EQ(report.detail, link.string() + " is a symbolic link to gone.ASC, which does not exist");
  }
}

// A path that cannot be looked at for another reason than a missing name says why, instead of
// naming a folder or file as missing.
TEST(MappingFileExplanation, NamesLinkLoopsAndPathsTooLong) {
  TempFolder temp;
  std::filesystem::create_directories(temp.Path() / "V6/FONTS");
  std::filesystem::create_symlink("other", temp.Path() / "V6/FONTS/V6DataToWideChar_de.ASC");
  std::filesystem::create_symlink("V6DataToWideChar_de.ASC", temp.Path() / "V6/FONTS/other");
  std::filesystem::create_symlink("itself", temp.Path() / "itself");
  const std::string kLoop = "the symbolic links along it lead round in a loop";
  const std::string kTooLong = "the path, or a name in it, is longer than the system allows";
  struct Case {
    std::string folder;
    std::string detail;  // up to the system's own words in brackets
  };
  std::string longPath;
  while (longPath.size() < 5000) longPath += "folder/";
  for (const Case& c : {Case{"V6", kLoop}, Case{"itself", kLoop}, Case{std::string(300, 'n'), kTooLong},
                        Case{longPath, kTooLong}}) {
    SCOPED_TRACE(c.folder.substr(0, 20));
    MappingFileReader reader;
    InitReport report;
    EXPECT_FALSE(reader.OpenForLanguage(ToUtf16(temp.Path().string() + "/" + c.folder), u"de", report));
    EXPECT_EQ(report.error, InitError::CannotOpen);
    EXPECT_EQ(report.detail.substr(0, report.detail.find(" (")), c.detail);
  }
}
#endif

}  // namespace
}  // namespace Velmo::Version6
