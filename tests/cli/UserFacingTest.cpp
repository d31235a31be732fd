// What users meet first: warnings about mapping files that are not what they seem, errors that
// say what to do, and the option and encoding names iconv users reach for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

using Velmo::Version6::Testing::TempFolder;

// Every usage error, those with exit status 2, ends with this line right after its message, and
// the cases compare standard error exactly, so each such case appends it.
const std::string kHint = "Run 'v6conv --help' for more information.\n";

// Treats each char as a code point from 0 to 255 and writes it as one 16-bit unit, adding a zero
// byte after it for little-endian or before it for big-endian; for example "a\xA7" becomes 61 00
// A7 00 or 00 61 00 A7. No byte-order mark is added, so callers prepend one where they want it.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes;
  for (const char c : ascii) {
    // Both branches build a two-byte string from a braced list, so the zero byte is kept; a string
    // built from a pointer to chars would stop at the zero.
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// One mapping line, byte 21 (0x15) to code point 167 (U+00A7), ending in CR LF. The fixtures store
// this same line in ASCII and in several UTF-16 forms, so only the file's encoding differs between
// the cases that use them.
const std::string kMapping = "21\t167\r\n";

// The working folder every case starts from. Byte 0x15 is U+0015 in code page 850 and U+00A7
// with the "de" mapping file.
const std::vector<std::pair<std::string, std::string>> kFixtures = {
    {"V6/FONTS/V6DataToWideChar_de.ASC", kMapping},
    {"V6/FONTS/V6DataToWideChar_skip.ASC", "21\t167\nnote\n7\n\nx\n"},
    {"V6/FONTS/V6DataToWideChar_le.ASC", "\xFF\xFE" + Utf16(kMapping, false)},
    {"V6/FONTS/V6DataToWideChar_be.ASC", "\xFE\xFF" + Utf16(kMapping, true)},
    {"V6/FONTS/V6DataToWideChar_lenomark.ASC", Utf16(kMapping, false)},
    {"V6/FONTS/V6DataToWideChar_benomark.ASC", Utf16(kMapping, true)},
    {"V6/FONTS/V6DataToWideChar_pair.ASC", "1\t55357\n2\t56832\n"},
    {"twice/FONTS/V6DataToWideChar_de.ASC", kMapping},
    {"twice/FONTS/V6DataToWideChar_DE.ASC", kMapping},
    {"data/a.dat", "a\x15"},
    {"le.txt", Utf16("a\xA7", false)},
    {"be.txt", Utf16("a\xA7", true)},
    {"le-mark.txt", "\xFF\xFE" + Utf16("a\xA7", false)},
    {"utf32le.txt", std::string("\xFF\xFE\0\0a\0\0\0", 8)},
    {"utf32be.txt", std::string("\0\0\xFE\xFF\0\0\0a", 8)},
};

// One row of the table: the arguments, what is fed to standard input, and the exit status and both
// output streams expected byte for byte. The name becomes the gtest parameter name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;  // standard input
  int exitCode;
  std::string out;  // standard output, exactly
  std::string err;  // standard error, exactly
};

std::string CheckedAsUtf16(const std::string& language, const std::string& form) {
  const std::string file = "V6/FONTS/V6DataToWideChar_" + language + ".ASC";
  return file + ":1: error: the file is " + form +
         ", but mapping files are read as single bytes: every line is skipped and the code page is used "
         "uncorrected; save the file as ASCII text\n" +
         file + ": 1 error(s), 0 warning(s)\n";
}

// The shared tail of both UTF-32 refusals; each case puts "UTF-32LE" or "UTF-32BE" in front of it.
const std::string kUtf32Refused =
    " byte-order mark; only UTF-8 and UTF-16 can be converted back (iconv -f UTF-32 -t UTF-8 converts it first)\n";

// Returned by value and handed to ValuesIn when the suite is instantiated. Rows built without With
// spell out the whole argument list, which is how the first two usage cases leave required options
// out.
std::vector<Case> Cases() {
  // The expected outputs show which table was used. "a\xC2\xA7" is U+00A7 in UTF-8, so the de
  // mapping applied to byte 0x15. "a\x15" is U+0015 from code page 850, so the mapping file's
  // lines were all skipped; the le case gets this because its lines, read as single bytes, are
  // skipped.
  return {
      // Mapping files with skipped lines: one warning per run, however many files.
      {"SkippedLinesWarnedOncePerRun", With({"data/a.dat", "data/a.dat"}, "skip"), "", 0, "a\xC2\xA7" "a\xC2\xA7",
       "v6conv: warning: V6/FONTS/V6DataToWideChar_skip.ASC: 3 line(s) skipped, the first at line 2; see --check\n"},
      {"Utf16MappingFileWarned", With({"data/a.dat"}, "le"), "", 0, "a\x15",
       "v6conv: warning: V6/FONTS/V6DataToWideChar_le.ASC: 2 line(s) skipped, the first at line 1; see --check\n"},
      {"NoWarningForAGoodFile", With({"data/a.dat"}), "", 0, "a\xC2\xA7", ""},
      {"CheckUtf16LittleEndian", With({"--check"}, "le"), "", 1,
       CheckedAsUtf16("le", "UTF-16 (little-endian, with a byte-order mark)"), ""},
      {"CheckUtf16BigEndian", With({"--check"}, "be"), "", 1,
       CheckedAsUtf16("be", "UTF-16 (big-endian, with a byte-order mark)"), ""},
      {"CheckUtf16LittleEndianWithoutMark", With({"--check"}, "lenomark"), "", 1,
       CheckedAsUtf16("lenomark", "UTF-16LE (without a byte-order mark)"), ""},
      {"CheckUtf16BigEndianWithoutMark", With({"--check"}, "benomark"), "", 1,
       CheckedAsUtf16("benomark", "UTF-16BE (without a byte-order mark)"), ""},
      {"CheckSurrogates", With({"--check"}, "pair", "1252"), "", 0,
       "V6/FONTS/V6DataToWideChar_pair.ASC:1: warning: byte 0x01 stands for U+D83D, a high surrogate: UTF-8 output "
       "fails where this byte is not followed by a byte that stands for a low surrogate (UTF-16 output keeps it)\n"
       "V6/FONTS/V6DataToWideChar_pair.ASC:2: warning: byte 0x02 stands for U+DE00, a low surrogate: UTF-8 output "
       "fails where this byte does not follow a byte that stands for a high surrogate (UTF-16 output keeps it)\n"
       "V6/FONTS/V6DataToWideChar_pair.ASC: 0 error(s), 2 warning(s)\n",
       ""},

      // A mapping file that cannot be found: what is missing, and what is there instead.
      {"NoVersion6Folder", With({"data/a.dat"}, "de", "850", "nowhere"), "", 1, "",
       "v6conv: error: nowhere/FONTS/V6DataToWideChar_de.ASC: mapping file not found: the Version 6 folder nowhere "
       "does not exist\n"},
      {"NoFontsFolder", With({"--check"}, "de", "850", "data"), "", 1, "",
       "v6conv: error: data/FONTS/V6DataToWideChar_de.ASC: mapping file not found: data has no FONTS folder\n"},
      {"Version6FolderIsFonts", With({"data/a.dat"}, "de", "850", "V6/FONTS"), "", 1, "",
       "v6conv: error: V6/FONTS/FONTS/V6DataToWideChar_de.ASC: mapping file not found: V6/FONTS has no FONTS "
       "folder, but is one itself (it holds the languages be, benomark, de, le, lenomark, pair and skip): give the "
       "Version 6 folder above it, V6\n"},
      {"OtherLanguagesOnly", With({"data/a.dat"}, "fr", "850", "twice"), "", 1, "",
       "v6conv: error: twice/FONTS/V6DataToWideChar_fr.ASC: mapping file not found: twice/FONTS holds no file for "
       "this language; it holds the languages DE and de\n"},
      {"AmbiguousName", With({"data/a.dat"}, "De", "850", "twice"), "", 1, "",
       "v6conv: error: twice/FONTS/V6DataToWideChar_De.ASC: several names match when case is ignored: the files "
       "twice/FONTS/V6DataToWideChar_DE.ASC and twice/FONTS/V6DataToWideChar_de.ASC\n"},
      {"UnsupportedCodePageIsBadUsage", With({"--check"}, "de", "1"), "", 2, "",
       "v6conv: --codepage: code page 1 is not supported (see --list-codepages)\n" + kHint},

      // Usage mistakes, answered before anything is read: all that is missing at once, the option
      // a misspelled one meant, arguments that cannot name a mapping file. Exit status 2.
      {"RequiredOptionsNamedAtOnce", {"data/a.dat"}, "", 2, "",
       "v6conv: --v6, --lang and --codepage are required\n" + kHint},
      {"MissingRequiredOptionsNamed", {"--check", "--lang", "de"}, "", 2, "",
       "v6conv: --v6 and --codepage are required\n" + kHint},
      {"MisspelledOptionGetsTheNearest", {"--v6", "V6", "--lang", "de", "--code-page", "850", "data/a.dat"}, "", 2, "",
       "v6conv: unknown option '--code-page' (did you mean --codepage?)\n" + kHint},
      {"OutputDirMeansOutDir", With({"--output-dir", "out", "data/a.dat"}), "", 2, "",
       "v6conv: unknown option '--output-dir' (did you mean --out-dir?)\n" + kHint},
      {"LongOptionWithOneDash", With({"-codepage=850"}), "", 2, "",
       "v6conv: unknown option '-codepage=850' (did you mean --codepage?)\n" + kHint},
      {"UnknownOptionsWithNothingNear", With({"--zzzz", "--reverse", "--wxyz"}), "", 2, "",
       "v6conv: unknown options '--zzzz' and '--wxyz'\n" + kHint},
      {"LanguageLeavingTheFontsFolder", With({"data/a.dat"}, "../de"), "", 2, "",
       "v6conv: --lang: '../de' holds '\\', '/' or ':', which would lead out of the FONTS folder\n" + kHint},
      {"EmptyLanguage", With({"--check"}, ""), "", 2, "", "v6conv: --lang: the language code is empty\n" + kHint},
      {"LanguageNotUtf8", With({"--check"}, "d\xE9"), "", 2, "",
       "v6conv: --lang: 'd\\351' is not valid UTF-8\n" + kHint},
      {"EmptyFileName", With({"data/a.dat", ""}), "b", 2, "",
       "v6conv: a file name is empty ('-' stands for standard input)\n" + kHint},
      {"EmptyVersion6Folder", With({"data/a.dat"}, "de", "850", ""), "", 2, "",
       "v6conv: --v6: the folder name is empty\n" + kHint},
      {"Version6FolderNotUtf8", With({"--check"}, "de", "850", "V6\xFF"), "", 2, "",
       "v6conv: --v6: 'V6\\377' is not valid UTF-8\n" + kHint},

      // Arguments in usage messages are escaped as file names are: no terminal escape reaches the
      // terminal, and no newline starts a line that looks like the command's own.
      {"UnknownOptionEscaped", With({"--x\x1B]0;t\a\nv6conv: error: forged"}), "", 2, "",
       "v6conv: unknown option '--x\\033]0;t\\a\\nv6conv: error: forged'\n" + kHint},
      {"OptionValueEscaped", With({"data/a.dat", "--encoding", "\a\x1B[2J\\"}), "", 2, "",
       "v6conv: --encoding: '\\a\\033[2J\\\\' is not one of utf-8, utf-16le, utf-16be, utf-16\n" + kHint},
      {"CodePageEscaped", With({"data/a.dat"}, "de", "85\n0"), "", 2, "",
       "v6conv: --codepage: unknown code page '85\\n0' (see --list-codepages)\n" + kHint},
      {"LanguageEscaped", With({"data/a.dat"}, "\x1B[1m/de"), "", 2, "",
       "v6conv: --lang: '\\033[1m/de' holds '\\', '/' or ':', which would lead out of the FONTS folder\n" + kHint},
      {"NumberEscaped", With({"data/a.dat", "-j", "4\r"}), "", 2, "",
       "v6conv: Could not convert: --jobs = 4\\r\n" + kHint},

      // Names and options as iconv has them.
      {"Version", {"--version"}, "", 0, "v6conv " V6CONV_VERSION "\n", ""},
      {"DashIsStandardInput", With({"-"}), "b\x15", 0, "b\xC2\xA7", ""},
      {"DashAmongFiles", With({"data/a.dat", "-", "data/a.dat"}), "b", 0, "a\xC2\xA7" "ba\xC2\xA7", ""},
      {"DashTwice", With({"-", "-"}), "", 2, "", "v6conv: '-' (standard input) can be given only once\n" + kHint},
      {"DashWithOutputFolder", With({"-", "--out-dir", "data"}), "", 2, "",
       "v6conv: '-' (standard input) has no name to write under --out-dir; use -o\n" + kHint},
      {"DashAsOutputIsStandardOutput", With({"data/a.dat", "-o", "-"}), "", 0, "a\xC2\xA7", ""},
      {"DashAsOutputOfSeveralInputs", With({"-o", "-", "data/a.dat", "-"}), "b", 0, "a\xC2\xA7" "b", ""},
      {"DashAsOutputWithOutputFolder", With({"data/a.dat", "-o", "-", "--out-dir", "out"}), "", 2, "",
       "v6conv: -o and --out-dir exclude one another\n" + kHint},
      {"DashAsOutputWithCheck", With({"--check", "-o", "-"}), "", 2, "",
       "v6conv: --show-table, --check and --list-codepages take no files and no conversion options\n" + kHint},
      {"ShortEncodingOption", With({"data/a.dat", "-t", "utf-16le"}), "", 0, Utf16("a\xA7", false), ""},
      {"Utf8WithoutDashAnyCase", With({"data/a.dat", "-t", "UTF8"}), "", 0, "a\xC2\xA7", ""},
      {"Utf16IsLittleEndianWithMark", With({"data/a.dat", "--encoding", "utf-16"}), "", 0,
       "\xFF\xFE" + Utf16("a\xA7", false), ""},
      {"Utf16WithBomGivesOneMark", With({"data/a.dat", "-t", "Utf-16", "--bom"}), "", 0,
       "\xFF\xFE" + Utf16("a\xA7", false), ""},
      {"Utf16BigEndianWithoutDash", With({"data/a.dat", "-t", "utf16be"}), "", 0, Utf16("a\xA7", true), ""},

      // The way back: the input's encoding when it has no byte-order mark, and UTF-32 refused by name.
      {"FromUtf16LE", With({"--reverse", "-f", "utf-16le", "le.txt"}), "", 0, "a\x15", ""},
      {"FromUtf16BE", With({"--reverse", "--from", "UTF-16BE", "be.txt"}), "", 0, "a\x15", ""},
      {"FromUtf16LEOnStandardInput", With({"--reverse", "--from", "utf16le", "-"}), Utf16("b\xA7", false), 0,
       "b\x15", ""},
      {"FromUtf16LESkipsItsMark", With({"--reverse", "-f", "utf-16le", "le-mark.txt"}), "", 0, "a\x15", ""},
      {"FromUtf16TakesTheMark", With({"--reverse", "-f", "utf-16", "le-mark.txt"}), "", 0, "a\x15", ""},
      {"FromUtf16NeedsAMark", With({"--reverse", "-f", "utf-16", "le.txt"}), "", 1, "",
       "v6conv: error: le.txt: byte 0: utf-16 input needs a byte-order mark (--from utf-16le or utf-16be reads "
       "text without one)\n"},
      {"FromContradictedByTheMark", With({"--reverse", "-f", "utf-16be", "le-mark.txt"}), "", 1, "",
       "v6conv: error: le-mark.txt: byte 0: the input starts with a UTF-16LE byte-order mark, not UTF-16BE\n"},
      {"FromWithoutReverse", With({"data/a.dat", "-f", "utf-8"}), "", 2, "",
       "v6conv: --from needs --reverse (Version 6 text is bytes)\n" + kHint},
      {"FromUnknown", With({"--reverse", "le.txt", "-f", "utf-32"}), "", 2, "",
       "v6conv: --from: 'utf-32' is not one of utf-8, utf-16le, utf-16be, utf-16\n" + kHint},
      {"Utf32LittleEndianRefused", With({"--reverse", "utf32le.txt"}), "", 1, "",
       "v6conv: error: utf32le.txt: byte 0: the input starts with a UTF-32LE" + kUtf32Refused},
      {"Utf32BigEndianRefused", With({"--reverse", "utf32be.txt"}), "", 1, "",
       "v6conv: error: utf32be.txt: byte 0: the input starts with a UTF-32BE" + kUtf32Refused},
  };
}

// gtest finds this overload by argument-dependent lookup when it prints a parameter. Printing only
// the name keeps the binary inputs and outputs out of the test listing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each test gets a fresh TempFolder filled with every fixture, so a case that writes files, such
// as one using --out-dir, cannot change what later cases see.
class UserFacingCases : public testing::TestWithParam<Case> {
 protected:
  UserFacingCases() {
    // The member work is constructed before this body runs, so the folder exists when Write is
    // called. Paths with subfolders such as V6/FONTS/... need those folders, and the cases expect
    // them to be present.
    for (const auto& [path, content] : kFixtures) work.Write(path, content);
  }
  TempFolder work;
};

// The command runs with the work folder as its working directory. That is why the relative paths
// in the arguments and in the expected messages, such as V6/FONTS/..., resolve to the fixtures.
TEST_P(UserFacingCases, BehaveAsDocumented) {
  const Case& c = GetParam();
  // c.input is fed to standard input. Only cases naming '-' read it; the rest pass an empty
  // string.
  const CommandResult result = RunV6conv(c.arguments, work.Path(), c.input);
  // All three checks are EXPECT rather than ASSERT, so one failing run reports a wrong exit status
  // and wrong output together.
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
}

// The fourth argument names each instance after Case::name, so a failure reads as
// Table/UserFacingCases.BehaveAsDocumented/DashTwice rather than as an index.
INSTANTIATE_TEST_SUITE_P(Table, UserFacingCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The long form's output is the reference for the aliases. The find check makes sure that
// reference really lists code page 850, so two empty outputs cannot pass as equal.
TEST(UserFacingOptions, ListAliasesGiveTheListOfCodePages) {
  const TempFolder work;
  const CommandResult full = RunV6conv({"--list-codepages"}, work.Path());
  // ASSERT ends the test here: if the reference run fails, comparing the aliases against it would
  // prove nothing.
  ASSERT_EQ(full.exitCode, 0);
  ASSERT_NE(full.out.find("  850  cp850"), std::string::npos);
  // Each alias must match the long form byte for byte, exit status included; the alias is streamed
  // into the failure message to show which one differed.
  for (const std::string alias : {"-l", "--list"}) {
    const CommandResult result = RunV6conv({alias}, work.Path());
    EXPECT_EQ(result.exitCode, 0) << alias;
    EXPECT_EQ(result.out, full.out) << alias;
  }
}

// '-o -' writes to standard output, as iconv does, and leaves no file named '-'.
TEST(UserFacingOptions, DashAsOutputMakesNoFile) {
  const TempFolder work;
  // A plain TEST has no fixture constructor, so the fixtures are written here; the run needs the
  // V6 mapping files and data/a.dat.
  for (const auto& [path, content] : kFixtures) work.Write(path, content);
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "-"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The run writes only to standard output, so the working folder must hold no entry named '-';
  // exit status 0 alone would not show that.
  EXPECT_FALSE(std::filesystem::exists(work.Path() / "-"));
}

TEST(UserFacingOptions, ShowTableWarnsAboutSkippedLinesToo) {
  const TempFolder work;
  for (const auto& [path, content] : kFixtures) work.Write(path, content);
  // --show-table takes no files, yet it still loads the mapping file named by "skip" and reports
  // the skipped lines on standard error.
  const CommandResult result = RunV6conv(With({"--show-table"}, "skip"), work.Path());
  EXPECT_EQ(result.exitCode, 0);
  // Only exit status and standard error are checked; the table on standard output is not compared.
  // The expected warning is the same one a conversion gives for this file.
  EXPECT_EQ(result.err, "v6conv: warning: V6/FONTS/V6DataToWideChar_skip.ASC: 3 line(s) skipped, the first at line 2; "
                        "see --check\n");
}

}  // namespace
}  // namespace v6conv::Testing
