// --detect over trees, and the warning of a conversion whose --codepage detection doubts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Unicode.h"

namespace v6conv::Testing {
namespace {

// tests/detection/cases.tsv: a text (UTF-8) for each code page there.
std::map<int, std::string> TextsByPage() {
  std::ifstream in(std::string(V6CONV_SOURCE_DIR) + "/tests/detection/cases.tsv", std::ios::binary);
  std::map<int, std::string> texts;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields;
    for (std::size_t start = 0, tab = 0; tab != std::string::npos; start = tab + 1) {
      tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
    }
    texts.emplace(std::stoi(fields[1]), fields[3]);
  }
  return texts;
}

// `utf8` written in code page `page`, every character of it having a byte there.
std::string InCodePage(const std::string& utf8, int page) {
  std::u16string units;
  EXPECT_TRUE(Velmo::Version6::AppendUtf8AsUtf16(utf8, units));
  const auto& table = Velmo::Version6::FindCodePage(page)->byteToCodeUnit;
  std::string bytes;
  for (const char16_t unit : units) {
    const auto found = std::find(table.begin(), table.end(), unit);
    EXPECT_NE(found, table.end()) << "code page " << page << " has no byte for U+" << std::hex << int{unit};
    bytes += static_cast<char>(found - table.begin());
  }
  return bytes;
}

std::string Repeated(const std::string& text, std::size_t bytes) {
  std::string repeated;
  while (repeated.size() < bytes) repeated += text + "\r\n";
  return repeated;
}

// A GuardCase's input in UTF-8 rather than in a code page: the text of `-page`.
constexpr int kUtf8Of = -1;

struct GuardCase {
  std::string name;
  int writtenIn;            // the page the input is written in; 0: ASCII; kUtf8Of * page: UTF-8
  std::string given;        // --codepage
  std::string warning;      // the end of the warning after "standard input: "; empty: none
  std::vector<std::string> options = {};
  std::size_t size = 1500;  // about this many bytes, the text repeated
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardCases : public testing::TestWithParam<GuardCase> {};

// The warning names the likely page; the conversion and its exit status stay as they are.
TEST_P(GuardCases, WarnsOnlyWhereDetectionIsConfident) {
  const GuardCase& c = GetParam();
  const WorkFolder work;
  std::string text = "Plain ASCII text, line after line.";
  if (c.writtenIn > 0) text = InCodePage(TextsByPage().at(c.writtenIn), c.writtenIn);
  if (c.writtenIn < 0) text = TextsByPage().at(c.writtenIn * kUtf8Of);
  const std::string input = Repeated(text, c.size);
  const CommandResult plain = RunV6conv(With({"-q"}, "de", c.given), work.Path(), input);
  const CommandResult result = RunV6conv(With(c.options, "de", c.given), work.Path(), input);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, plain.out);
  EXPECT_EQ(result.err, c.warning.empty() ? "" : "v6conv: warning: standard input: " + c.warning + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardCases,
    testing::Values(
        GuardCase{"Windows1252AsDos850", 1252, "850",
                  "most likely written in code page 1252 (Western European (Windows), language fr, confidence 0.99), "
                  "not in 850; converted as 850 all the same (v6conv --detect lists the candidates)"},
        GuardCase{"Koi8RAsWindows1251", 20866, "1251",
                  "most likely written in code page 20866 (Russian Cyrillic (KOI8-R), language ru, confidence "
                  "0.99), not in 1251; converted as 1251 all the same (v6conv --detect lists the candidates)"},
        GuardCase{"LargeInputJudgedByItsStart", 1251, "866",
                  "most likely written in code page 1251 (Cyrillic (Windows), language ru, confidence 0.99), not in "
                  "866; converted as 866 all the same (v6conv --detect lists the candidates)",
                  {}, 300 * 1024},
        GuardCase{"AsciiAsEbcdic", 0, "37",
                  "holds only ASCII text, which code page 37 reads as other characters; it is most likely in an "
                  "ASCII-based code page (v6conv --detect)"},
        // UTF-8 is Unicode already; its sequences read as some page's letters all the same. The
        // large input's sample ends in the middle of a sequence (odd text, two bytes a letter).
        GuardCase{"Utf8AsDos850", kUtf8Of * 1251, "850",
                  "holds UTF-8 text, which is Unicode already, not single bytes of code page 850; converted as 850 "
                  "all the same"},
        GuardCase{"LargeUtf8JudgedByItsStart", kUtf8Of * 20866, "1251",
                  "holds UTF-8 text, which is Unicode already, not single bytes of code page 1251; converted as "
                  "1251 all the same",
                  {}, 300 * 1024},
        GuardCase{"RightPage", 1252, "1252", ""},
        GuardCase{"PageThatReadsItAlike", 1252, "28591", ""},
        GuardCase{"RightDosPage", 866, "866", ""},
        GuardCase{"RightEbcdicPage", 1141, "1141", ""},
        GuardCase{"AsciiAsAsciiBasedPage", 0, "850", ""},
        GuardCase{"QuietSaysNothing", 1252, "850", "", {"-q"}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// Bytes that are not text give no warning in any page.
TEST(Guard, SaysNothingOfBinaryData) {
  const WorkFolder work;
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 256);
  const CommandResult result = RunV6conv(With({}, "de", "850"), work.Path(), binary);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

// With -r, one line per file (its best candidate, the name escaped as messages escape it), then
// after an empty line the files by code page, most first, then those without a candidate.
TEST(DetectTree, PrintsOneLinePerFileAndASummary) {
  const WorkFolder work({});
  const std::map<int, std::string> texts = TextsByPage();
  work.Write("tree/koi8.txt", InCodePage(texts.at(20866), 20866));
  work.Write("tree/sub/koi8 again.txt", InCodePage(texts.at(20866), 20866));
  work.Write("tree/sub/ascii.txt", "Plain ASCII\n");
  work.Write("tree/empty.txt", "");
  work.Write("greek.txt", InCodePage(texts.at(1253), 1253));
#ifndef _WIN32
  work.Write("tree/new\nline.txt", InCodePage(texts.at(20866), 20866));
#endif

  const CommandResult result = RunV6conv({"--detect", "-r", "tree", "greek.txt"}, work.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::string koi8 = "20866\t0.99\tru\tcp20866 (Russian Cyrillic (KOI8-R))\t";
  const std::string noEvidence = "-\t0.00\t-\tno evidence: empty or only ASCII bytes\t";
#ifndef _WIN32
  const std::string newLine = koi8 + "tree/new\\nline.txt\n";
  const std::string koi8Files = "3 files";
#else
  const std::string newLine;
  const std::string koi8Files = "2 files";
#endif
  EXPECT_EQ(result.out, noEvidence + "tree/empty.txt\n" + koi8 + "tree/koi8.txt\n" + newLine + noEvidence +
                            "tree/sub/ascii.txt\n" + koi8 + "tree/sub/koi8 again.txt\n" +
                            "1253\t0.99\tel\tcp1253 (Greek (Windows))\tgreek.txt\n"
                            "\n"
                            "20866\t" + koi8Files + "\tcp20866 (Russian Cyrillic (KOI8-R))\n"
                            "1253\t1 file\tcp1253 (Greek (Windows))\n"
                            "-\t2 files\tno evidence: empty or only ASCII bytes\n");
}

// Without -r, a name holding a control character is escaped too.
TEST(DetectFiles, EscapeTheirNames) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#else
  const WorkFolder work({});
  work.Write("a\x1B[2Jb.txt", "Plain ASCII\n");
  const CommandResult result = RunV6conv({"--detect", "a\x1B[2Jb.txt", "-"}, work.Path(), "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "-\t0.00\t-\tno evidence: empty or only ASCII bytes\ta\\033[2Jb.txt\n"
                        "-\t0.00\t-\tno evidence: empty or only ASCII bytes\t-\n");
#endif
}

}  // namespace
}  // namespace v6conv::Testing
