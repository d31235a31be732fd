// The built v6conv, run end to end on small fixtures; output compared byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;
using Velmo::Version6::Testing::TempFolder;

constexpr std::size_t kChunkSize = 64 * 1024;  // the command reads its input in pieces of this size

const std::string kHint = "Run 'v6conv --help' for more information.\n";

std::string Utf16LE(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Utf16BE(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// The Version 6 text of the fixtures (code page 850 with the "de" mapping file) and its UTF-8.
const std::string kText = "M\x81ller \x15 5: 9\xD5 \x9E" "a\x9F\r\n";
const std::string kTextUtf8 = "M\xC3\xBCller \xC2\xA7 5: 9\xE2\x82\xAC \xE2\x80\x9E" "a\xE2\x80\x9C\r\n";
const std::u16string kTextUtf16 = u"M\u00FCller \u00A7 5: 9\u20AC \u201Ea\u201C\r\n";
const std::string kOtherText = "Gr\xE1\xE1\n";
const std::string kOtherTextUtf8 = "Gr\xC3\x9F\xC3\x9F\n";

// The warning for a UTF-8 file converted with code page 850.
std::string Utf8Warning(const std::string& name) {
  return "v6conv: warning: " + name +
         ": holds UTF-8 text, which is Unicode already, not single bytes of code page 850; converted as 850 all the "
         "same\n";
}

// The working folder every case starts from.
const std::vector<std::pair<std::string, std::string>> kFixtures = {
    {"V6/FONTS/V6DataToWideChar_de.ASC", "21\t167\n158\t8222\n159\t8220\n213\t8364\n"},
    {"V6/FONTS/V6DataToWideChar_bad.ASC", "21\t167\nnote\n300\t65\n"},
    {"V6/FONTS/V6DataToWideChar_twice.ASC", "21\t167\n21\t167\n7\n"},
    {"V6/FONTS/V6DataToWideChar_pair.ASC", "1\t55357\n2\t56832\n"},
    {"data/a.dat", kText},
    {"data/sub/b.dat", kOtherText},
    {"a.txt", kTextUtf8},
    {"a-bom.txt", "\xEF\xBB\xBF" + kTextUtf8},
    {"a-le.txt", "\xFF\xFE" + Utf16LE(kTextUtf16)},
    {"a-be.txt", "\xFE\xFF" + Utf16BE(kTextUtf16)},
    {"han.txt", "ab\nc\xE4\xB8\xAD\xE4\xB8\xAD"},
    {"bad-utf8.txt", "abc\xFF"},
    {"existing.txt", "old"},
    {"out/previous.dat", "old"},
};

struct CommandCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;  // standard input
  int exitCode = 0;
  std::string out;  // standard output, exactly; with outExcerpt, lines that must appear in order
  std::string err;  // standard error, exactly
  std::vector<std::pair<std::string, std::string>> files = {};  // files the command must leave, exactly
  std::vector<std::string> absent = {};                          // paths it must not create
  bool outExcerpt = false;
};

std::vector<CommandCase> Cases() {
  const std::string bigText = std::string(kChunkSize - 1, 'a') + "\x01\x02";  // a surrogate pair across pieces
  const std::string bigUtf8 = std::string(kChunkSize - 1, 'a') + "\xE2\x82\xAC" + "b";  // a sequence across pieces
  return {
      // Conversion to Unicode.
      {"FileToStandardOutput", With({"data/a.dat"}), "", 0, kTextUtf8, ""},
      {"StandardInput", With({}), kText, 0, kTextUtf8, ""},
      {"SeveralFilesInOrder", With({"data/a.dat", "data/sub/b.dat"}), "", 0, kTextUtf8 + kOtherTextUtf8, ""},
      {"CodePageName", With({"data/a.dat"}, "de", "cp850"), "", 0, kTextUtf8, ""},
      {"CodePageNameAnyCase", With({"data/a.dat"}, "de", "IBM850"), "", 0, kTextUtf8, ""},
      {"OutputFile", With({"data/a.dat", "-o", "a.out"}), "", 0, "", "", {{"a.out", kTextUtf8}}},
      {"OutputFileReplacesAnOldOne", With({"data/a.dat", "-o", "existing.txt"}), "", 0, "", "",
       {{"existing.txt", kTextUtf8}}},
      {"StandardInputToOutputFile", With({"-o", "a.out"}), kText, 0, "", "", {{"a.out", kTextUtf8}}},
      {"Utf16LE", With({"data/a.dat", "--encoding", "utf-16le"}), "", 0, Utf16LE(kTextUtf16), ""},
      {"Utf16BE", With({"data/a.dat", "--encoding", "UTF-16BE"}), "", 0, Utf16BE(kTextUtf16), ""},
      {"Utf8WithMark", With({"data/a.dat", "--bom"}), "", 0, "\xEF\xBB\xBF" + kTextUtf8, ""},
      {"Utf16LEWithMark", With({"data/a.dat", "--encoding", "utf-16le", "--bom"}), "", 0,
       "\xFF\xFE" + Utf16LE(kTextUtf16), ""},
      {"MarkOnceOnStandardOutput", With({"data/a.dat", "data/sub/b.dat", "--bom"}), "", 0,
       "\xEF\xBB\xBF" + kTextUtf8 + kOtherTextUtf8, ""},
      {"OutputFolder", With({"data/a.dat", "data/sub/b.dat", "--out-dir", "out"}), "", 0, "", "",
       {{"out/a.dat", kTextUtf8}, {"out/b.dat", kOtherTextUtf8}}},
      {"OutputFolderWithMarks", With({"data/a.dat", "data/sub/b.dat", "--out-dir", "out", "--bom"}), "", 0, "", "",
       {{"out/a.dat", "\xEF\xBB\xBF" + kTextUtf8}, {"out/b.dat", "\xEF\xBB\xBF" + kOtherTextUtf8}}},
      {"RecursiveMirrorsFolders", With({"-r", "data", "--out-dir", "out"}), "", 0, "", "",
       {{"out/a.dat", kTextUtf8}, {"out/sub/b.dat", kOtherTextUtf8}}},
      // One job at a time, so that the warnings come in the walk's (sorted) order: the tree holds UTF-8
      // files besides the Version 6 ones, and converting them with 850 is worth a warning.
      {"RecursiveLeavesOutItsOutputFolder", With({"-r", ".", "--out-dir", "out", "-j", "1"}), "", 0, "",
       Utf8Warning("./a-bom.txt") + Utf8Warning("./a.txt") + Utf8Warning("./han.txt") +
           "v6conv: warning: ./out: skipped: the output folder (--out-dir) lies in the tree being converted; the 1 "
           "file(s) it held before this run are not converted\n",
       {{"out/data/sub/b.dat", kOtherTextUtf8}, {"out/previous.dat", "old"}}, {"out/out"}},
      {"OutputToADevice", With({"data/a.dat", "-o", "/dev/null"}), "", 0, "", ""},
      {"SurrogatePairAcrossPieces", With({}, "pair", "1252"), bigText, 0,
       std::string(kChunkSize - 1, 'a') + "\xF0\x9F\x98\x80", ""},
      {"LoneSurrogateFailsInUtf8", With({}, "pair", "1252"), "ab\x01z", 1, "",
       "v6conv: error: standard input: byte 2: the mapping file gives a lone surrogate (U+D83D) here, which UTF-8 "
       "cannot hold (UTF-16 output can)\n"},
      {"LoneSurrogateKeptInUtf16", With({"--encoding", "utf-16le"}, "pair", "1252"), "a\x01", 0,
       std::string("a\0\x3D\xD8", 4), ""},

      // The way back.
      {"Reverse", With({"--reverse", "a.txt"}), "", 0, kText, ""},
      {"ReverseStandardInput", With({"--reverse"}), kTextUtf8, 0, kText, ""},
      {"ReverseSkipsTheUtf8Mark", With({"--reverse", "a-bom.txt"}), "", 0, kText, ""},
      {"ReverseUtf16LE", With({"--reverse", "a-le.txt"}), "", 0, kText, ""},
      {"ReverseUtf16BE", With({"--reverse", "a-be.txt"}), "", 0, kText, ""},
      {"ReverseToFile", With({"--reverse", "a.txt", "-o", "a.dat"}), "", 0, "", "", {{"a.dat", kText}}},
      {"ReverseSequenceAcrossPieces", With({"--reverse"}), bigUtf8, 0, std::string(kChunkSize - 1, 'a') + "\xD5" "b",
       ""},
      {"ReverseWarnsAboutMissingCharacters", With({"--reverse", "han.txt"}), "", 0, "ab\nc??",
       "v6conv: warning: han.txt: 2 character(s) have no byte in code page 850 and became the default character "
       "0x3F; the first is U+4E2D at line 2, column 2 (--strict makes this an error)\n"},
      {"ReverseStrictFails", With({"--reverse", "--strict", "han.txt", "-o", "han.dat"}), "", 1, "",
       "v6conv: error: han.txt: U+4E2D at line 2, column 2 has no byte in code page 850\n", {}, {"han.dat"}},
      {"ReverseStrictPassesWhenAllFit", With({"--reverse", "--strict", "a.txt"}), "", 0, kText, ""},
      {"ReverseInvalidUtf8", With({"--reverse", "bad-utf8.txt", "-o", "bad.dat"}), "", 1, "",
       "v6conv: error: bad-utf8.txt: byte 3: not valid UTF-8\n", {}, {"bad.dat"}},

      // Inspection.
      {"ShowTable", With({"--show-table"}), "", 0,
       "Code page 850 (OEM Multilingual Latin 1) corrected by V6/FONTS/V6DataToWideChar_de.ASC\n"
       "0x15  21    U+00A7     \xC2\xA7     changed (code page: U+0015)\n"
       "0x41  65    U+0041     A\n"
       "0x81 129    U+00FC     \xC3\xBC\n"
       "0x9E 158    U+201E     \xE2\x80\x9E     changed (code page: U+00D7 '\xC3\x97')\n",
       "", {}, {}, true},
      {"ShowTableCodePageOnly", With({"--show-table"}, "pair", "1252"), "", 0,
       "0x01   1    U+D83D           changed (code page: U+0001)\n"
       "0x80 128    U+20AC     \xE2\x82\xAC\n",
       "", {}, {}, true},
      {"CheckGoodFile", With({"--check"}), "", 0,
       "V6/FONTS/V6DataToWideChar_de.ASC:1: warning: bytes 0x15 (line 1) and 0xF5 (code page) both stand for "
       "U+00A7 '\xC2\xA7'; converting back gives only one of them\n"
       "V6/FONTS/V6DataToWideChar_de.ASC: 0 error(s), 1 warning(s)\n",
       ""},
      // Findings about lines come as they are found, those about the whole table after them.
      {"CheckBadFile", With({"--check"}, "bad"), "", 1,
       "V6/FONTS/V6DataToWideChar_bad.ASC:2: warning: no number; the line is skipped\n"
       "V6/FONTS/V6DataToWideChar_bad.ASC:3: error: byte 300 is out of range (0 to 255)\n"
       "V6/FONTS/V6DataToWideChar_bad.ASC:1: warning: bytes 0x15 (line 1) and 0xF5 (code page) both stand for "
       "U+00A7 '\xC2\xA7'; converting back gives only one of them\n"
       "V6/FONTS/V6DataToWideChar_bad.ASC: 1 error(s), 2 warning(s)\n",
       ""},
      {"CheckRepeatedByteAndSkippedLine", With({"--check"}, "twice"), "", 0,
       "V6/FONTS/V6DataToWideChar_twice.ASC:2: warning: byte 21 is given again (first on line 1); this line wins\n"
       "V6/FONTS/V6DataToWideChar_twice.ASC:3: warning: no code unit after byte 7; the line is skipped\n"
       "V6/FONTS/V6DataToWideChar_twice.ASC:2: warning: bytes 0x15 (line 2) and 0xF5 (code page) both stand for "
       "U+00A7 '\xC2\xA7'; converting back gives only one of them\n"
       "V6/FONTS/V6DataToWideChar_twice.ASC: 0 error(s), 3 warning(s)\n",
       ""},
      {"CheckMissingFile", With({"--check"}, "xx"), "", 1, "",
       "v6conv: error: V6/FONTS/V6DataToWideChar_xx.ASC: mapping file not found: V6/FONTS holds no file for this "
       "language; it holds the languages bad, de, pair and twice\n"},
      {"ListCodePages", {"--list-codepages"}, "", 0,
       "  437  cp437, ibm437                      OEM United States\n"
       "  850  cp850, ibm850                      OEM Multilingual Latin 1\n"
       " 1252  cp1252, windows-1252               Western European (Windows)\n"
       "10000  cp10000, macintosh, mac            Western European (Mac)\n"
       "20127  cp20127, us-ascii, ascii           US-ASCII\n"
       "20866  cp20866, koi8-r                    Russian Cyrillic (KOI8-R)\n"
       "28591  cp28591, iso-8859-1, latin1, l1    ISO 8859-1 Latin 1\n"
       "28597  cp28597, iso-8859-7                ISO 8859-7 Greek\n"
       "28605  cp28605, iso-8859-15, latin9       ISO 8859-15 Latin 9\n"
       "  koi8-u (21866), against KOI8-U (RFC 2319): 0xAE U+045E (U+255D), 0xBE U+040E (U+256C)\n",
       "", {}, {}, true},

      // Errors: reported, exit status 1, nothing left under the output's name.
      {"MissingMappingFile", With({"data/a.dat", "-o", "a.out"}, "xx"), "", 1, "",
       "v6conv: error: V6/FONTS/V6DataToWideChar_xx.ASC: mapping file not found: V6/FONTS holds no file for this "
       "language; it holds the languages bad, de, pair and twice\n", {}, {"a.out"}},
      {"BadValueLine", With({"data/a.dat"}, "bad"), "", 1, "",
       "v6conv: error: V6/FONTS/V6DataToWideChar_bad.ASC:3: byte 300 is out of range (0 to 255)\n"},
      {"MissingInput", With({"missing.dat", "-o", "a.out"}), "", 1, "",
       "v6conv: error: missing.dat: No such file or directory\n", {}, {"a.out"}},
      {"InputUnderAFile", With({"data/a.dat/x"}), "", 1, "", "v6conv: error: data/a.dat/x: Not a directory\n"},
      {"FolderWithoutRecursive", With({"data", "--out-dir", "out"}), "", 1, "",
       "v6conv: error: data: is a folder (use -r with --out-dir to convert the files in it)\n"},
      {"OneFailureDoesNotStopTheOthers", With({"missing.dat", "data/a.dat", "data/sub/b.dat", "--out-dir", "out"}),
       "", 1, "", "v6conv: error: missing.dat: No such file or directory\n",
       {{"out/a.dat", kTextUtf8}, {"out/b.dat", kOtherTextUtf8}}},
      {"MissingOutputFolderIsMade", With({"data/a.dat", "--out-dir", "nowhere/deeper"}), "", 0, "", "",
       {{"nowhere/deeper/a.dat", kTextUtf8}}},
      {"OutputFolderIsAFile", With({"data/a.dat", "--out-dir", "existing.txt"}), "", 1, "",
       "v6conv: error: existing.txt: cannot create the output folder: Not a directory\n", {{"existing.txt", "old"}}},
      {"OutputFileInMissingFolder", With({"data/a.dat", "-o", "nowhere/a.out"}), "", 1, "",
       "v6conv: error: nowhere/a.out: cannot create the output file: No such file or directory\n", {},
       {"nowhere"}},
      {"OutputFileIsAFolder", With({"data/a.dat", "-o", "data"}), "", 1, "", "v6conv: error: data: is a folder\n"},
      {"OutputIsTheInput", With({"data/a.dat", "-o", "data/a.dat"}), "", 1, "",
       "v6conv: error: data/a.dat: the output would overwrite the input data/a.dat\n", {{"data/a.dat", kText}}},
      {"OutputIsTheInputByAnotherName", With({"data/a.dat", "-o", "data/../data/a.dat"}), "", 1, "",
       "v6conv: error: data/../data/a.dat: the output would overwrite the input data/a.dat\n",
       {{"data/a.dat", kText}}},
      {"OutputFolderIsTheInputFolder", With({"data/a.dat", "data/sub/b.dat", "--out-dir", "data"}), "", 1, "",
       "v6conv: error: data/a.dat: the output would overwrite the input data/a.dat\n",
       {{"data/a.dat", kText}, {"data/b.dat", kOtherTextUtf8}}},
      {"TwoInputsWithOneOutputName", With({"data/sub/b.dat", "data/a.dat", "data/sub/b.dat", "--out-dir", "out"}),
       "", 1, "", "v6conv: error: out/b.dat: the output would overwrite the result of data/sub/b.dat\n",
       {{"out/b.dat", kOtherTextUtf8}, {"out/a.dat", kTextUtf8}}},

      // Bad usage: exit status 2 and a one-line hint.
      {"NoInstallation", {"--lang", "de", "--codepage", "850", "data/a.dat"}, "", 2, "",
       "v6conv: --v6 is required\n" + kHint},
      {"UnknownCodePageName", With({"data/a.dat"}, "de", "latin-42"), "", 2, "",
       "v6conv: --codepage: unknown code page 'latin-42' (see --list-codepages)\n" + kHint},
      {"UnknownOption", With({"--frobnicate"}), "", 2, "",
       "v6conv: unknown option '--frobnicate'\n" + kHint},
      {"UnknownEncoding", With({"data/a.dat", "--encoding", "latin1"}), "", 2, "",
       "v6conv: --encoding: 'latin1' is not one of utf-8, utf-16le, utf-16be, utf-16\n" + kHint},
      {"UnsupportedCodePage", With({"data/a.dat"}, "de", "932"), "", 2, "",
       "v6conv: --codepage: code page 932 is not supported (see --list-codepages)\n" + kHint},
      {"UnsupportedCodePageName", With({"data/a.dat"}, "de", "cp932"), "", 2, "",
       "v6conv: --codepage: code page 932 is not supported (see --list-codepages)\n" + kHint},
      {"OutputFileForTwoInputs", With({"data/a.dat", "data/sub/b.dat", "-o", "x"}), "", 2, "",
       "v6conv: -o takes one input; use --out-dir for several\n" + kHint},
      {"StrictWithoutReverse", With({"data/a.dat", "--strict"}), "", 2, "", "v6conv: --strict needs --reverse\n" + kHint},
      {"EncodingWithReverse", With({"a.txt", "--reverse", "--encoding", "utf-16le"}), "", 2, "",
       "v6conv: --encoding and --bom are for the way to Unicode, not for --reverse\n" + kHint},
      {"EmptyOutputName", With({"data/a.dat", "-o", ""}), "", 2, "", "v6conv: -o: the file name is empty\n" + kHint},
      {"EmptyOutputFolderName", With({"data/a.dat", "--out-dir", ""}), "", 2, "",
       "v6conv: --out-dir: the folder name is empty\n" + kHint},
      {"ProgressBothWays", With({"data/a.dat", "--progress", "--no-progress"}), "", 2, "",
       "v6conv: --progress and --no-progress exclude one another\n" + kHint},
      {"RecursiveWithoutOutputFolder", With({"-r", "data"}), "", 2, "", "v6conv: -r needs --out-dir\n" + kHint},
      {"InspectionWithFiles", With({"--show-table", "data/a.dat"}), "", 2, "",
       "v6conv: --show-table, --check and --list-codepages take no files and no conversion options\n" + kHint},

      // Detection: the candidates best first, one a line; no guess without evidence.
      {"DetectKoi8R", {"--detect"}, "\xe2\xcc\xc1\xc7\xcf\xc4\xc1\xd2\xc9\xcd\x20\xd7\xc1\xd3\x20\xda\xc1\x20\xda\xc1\xcb\xc1\xda\x2e\x20\xf4\xcf\xd7\xc1\xd2\xd9\x20\xc2\xd5\xc4\xd5\xd4\x20\xcf\xd4\xd0\xd2\xc1\xd7\xcc\xc5\xce\xd9\x20\xce\xc1\x20\xd3\xcc\xc5\xc4\xd5\xc0\xdd\xc5\xca\x20\xce\xc5\xc4\xc5\xcc\xc5\x2e\x0a", 0,
       "20866\t0.99\tru\tcp20866 (Russian Cyrillic (KOI8-R))\n21866\t0.99\tru\tcp21866 (Ukrainian Cyrillic (KOI8-U))\n",
       ""},
      {"DetectAsciiAndMissingFile", {"--detect", "-", "missing.dat"}, "plain ASCII\n", 1,
       "-\t0.00\t-\tno evidence: empty or only ASCII bytes\t-\n",
       "v6conv: error: missing.dat: No such file or directory\n"},
      {"DetectWithConversionOptions", {"--detect", "--codepage", "850", "data/a.dat"}, "", 2, "",
       "v6conv: --detect takes files and -r, and no other options\n" + kHint},
  };
}

// True when every line of `excerpt` appears in `text`, in the same order.
bool ContainsLinesInOrder(const std::string& text, const std::string& excerpt) {
  std::size_t from = 0;
  std::size_t start = 0;
  while (start < excerpt.size()) {
    const std::size_t end = excerpt.find('\n', start) + 1;
    const std::string line = excerpt.substr(start, end - start);
    const std::size_t found = text.find(line, from);
    if (found == std::string::npos || (found != 0 && text[found - 1] != '\n')) return false;
    from = found + line.size();
    start = end;
  }
  return true;
}

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandCases : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandCases, BehavesAsDocumented) {
  const CommandCase& c = GetParam();
  const TempFolder work;
  for (const auto& [path, content] : kFixtures) work.Write(path, content);

  const CommandResult result = RunV6conv(c.arguments, work.Path(), c.input);

  EXPECT_EQ(result.exitCode, c.exitCode);
  if (c.outExcerpt) {
    EXPECT_TRUE(ContainsLinesInOrder(result.out, c.out)) << "standard output:\n" << result.out;
  } else {
    EXPECT_EQ(result.out, c.out);
  }
  EXPECT_EQ(result.err, c.err);
  for (const auto& [path, content] : c.files) EXPECT_EQ(ReadWholeFile(work.Path() / path), content) << path;
  for (const std::string& path : c.absent) EXPECT_FALSE(fs::exists(work.Path() / path)) << path;
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, CommandCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Converting to Unicode and back gives the original bytes, in every output encoding, for every
// byte whose code unit no other byte shares.
TEST(CommandRoundTrip, GivesTheOriginalBytesBack) {
  const TempFolder work;
  for (const auto& [path, content] : kFixtures) work.Write(path, content);
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0xF5) allBytes += static_cast<char>(byte);  // U+00A7 is shared with byte 0x15
  }
  work.Write("all.dat", allBytes);
  for (const std::string encoding : {"utf-8", "utf-16le", "utf-16be"}) {
    SCOPED_TRACE(encoding);
    std::vector<std::string> there = With({"all.dat", "-o", "all.txt", "--encoding", encoding});
    if (encoding != "utf-8") there.push_back("--bom");  // UTF-16 is recognised by its mark
    ASSERT_EQ(RunV6conv(there, work.Path()).exitCode, 0);
    const CommandResult back = RunV6conv(With({"--reverse", "--strict", "all.txt"}), work.Path());
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, allBytes);
  }
}

TEST(CommandRoundTrip, ComesBackAsTheLaterByteWhereTwoBytesShareACodeUnit) {
  const TempFolder work;
  for (const auto& [path, content] : kFixtures) work.Write(path, content);
  const CommandResult forward = RunV6conv(With({}), work.Path(), "\x15\xF5");
  ASSERT_EQ(forward.out, "\xC2\xA7\xC2\xA7");
  const CommandResult back = RunV6conv(With({"--reverse"}), work.Path(), forward.out);
  EXPECT_EQ(back.out, "\x15\x15");
}

// Interrupted while it writes, the command leaves neither the output nor its temporary file.
TEST(CommandInterrupted, LeavesNoOutputBehind) {
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    const TempFolder work;
    for (const auto& [path, content] : kFixtures) work.Write(path, content);
    // The command has started its output and still waits for the rest of the input.
    HeldRun run(work.Path(), Launch{});
    ASSERT_EQ(TemporaryFiles(work.Path()).size(), 1u);
    run.Command().Signal(signalNumber);
    const CommandResult result = run.Command().Wait();

    EXPECT_EQ(result.exitCode, 128 + signalNumber);
    EXPECT_FALSE(fs::exists(work.Path() / "a.out"));
    EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace v6conv::Testing
