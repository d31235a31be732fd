// --check says, with the line, what a mapping file holds that its reading quietly ignores: text
// after the pair, line ends of carriage returns alone, numbers in hexadecimal, what follows a
// Ctrl-Z byte; and why a mapping file that cannot be looked at is not there: a loop of links, a
// path too long.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

const std::string kFile = "V6/FONTS/V6DataToWideChar_xx.ASC";
const std::string kCarriageReturns =
    "the line holds carriage returns without line feeds (old Mac line endings), which end no line when the file "
    "is read: it is read as one line, and only its first pair can apply (save the file with LF or CR LF line "
    "endings)";
const std::string kCtrlZ = "a Ctrl-Z byte (0x1A) ends the text here, as in DOS text files: ";
const std::string kCtrlZAdvice = " (remove the byte for what follows it to apply)";
const std::string kHexadecimal =
    "hexadecimal is not read: 0x... reads as 0 and the text after it is ignored (write the numbers in decimal)";

struct NoteCase {
  std::string name;
  std::string mapping;
  std::string report;  // standard output: the findings and the summary, each line after the file name
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class CheckNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(CheckNotes, NameTheLine) {
  const NoteCase& c = GetParam();
  const WorkFolder work;
  work.Write(kFile, c.mapping);
  const CommandResult result = RunV6conv(With({"--check"}, "xx", "437"), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckNotes,
    testing::Values(
        NoteCase{"TextAfterThePair", "213 8364 214 65\n21\t167 \t\n",
                 kFile + ":1: warning: the text after the pair, \"214 65\", is ignored (one pair per line)\n" + kFile +
                     ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"LongTextAfterThePairIsCut", "21\t167 section sign, as in the paragraphs of a law\n",
                 kFile + ":1: warning: the text after the pair, \"section sign, as in the...\", is ignored (one "
                         "pair per line)\n" +
                     kFile + ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"ControlCharactersInTheTextAreEscaped", "21\t167\t\x1B[2J 22\n",
                 kFile + ":1: warning: the text after the pair, \"\\033[2J 22\", is ignored (one pair per line)\n" +
                     kFile + ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"CarriageReturnLineEnds", "21\t167\r22\t168\r23\t169\r",
                 kFile + ":1: warning: " + kCarriageReturns + "\n" + kFile + ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"CarriageReturnLineEndsOfOnlyNumbers", "21\r22\r",
                 kFile + ":1: warning: " + kCarriageReturns + "\n" + kFile +
                     ":1: warning: bytes 0x15 (line 1) and 0x16 (code page) both stand for U+0016; converting back "
                     "gives only one of them\n" +
                     kFile + ": 0 error(s), 2 warning(s)\n"},
        NoteCase{"Hexadecimal", "0x15 0xA7\n21 0xA7\n",
                 kFile + ":1: warning: no code unit after byte 0; the line is skipped; " + kHexadecimal + "\n" +
                     kFile + ":2: warning: " + kHexadecimal + "\n" + kFile +
                     ":2: warning: bytes 0x00 (code page) and 0x15 (line 2) both stand for U+0000; converting back "
                     "gives only one of them\n" +
                     kFile + ": 0 error(s), 3 warning(s)\n"},
        NoteCase{"ThreeBytesShareACharacter", "1\t65\n2\t65\n",
                 kFile + ":2: warning: bytes 0x01 (line 1), 0x02 (line 2) and 0x41 (code page) all stand for U+0041 "
                         "'A'; converting back gives only one of them\n" +
                     kFile + ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"LinesAfterCtrlZ", "21\t167\n22\t168\x1A\r\n23\t169\r\n\r\n24\t170\r\n\r\n",
                 kFile + ":2: warning: " + kCtrlZ + "the rest of the file, up to line 5, is ignored" + kCtrlZAdvice +
                     "\n" + kFile + ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"CtrlZStartingALine", "21\t167\n\x1A" "22\t168\n",
                 kFile + ":2: warning: " + kCtrlZ + "the rest of this line is ignored" + kCtrlZAdvice + "\n" + kFile +
                     ": 0 error(s), 1 warning(s)\n"},
        NoteCase{"CtrlZPaddingIgnoresNothing", "21\t167\r\n\x1A\x1A\x1A\r\n", kFile + ": 0 error(s), 0 warning(s)\n"}),
    [](const testing::TestParamInfo<NoteCase>& info) { return info.param.name; });

// A mapping file that cannot be looked at is named with the reason, not as missing.
TEST(CheckNotes, LinkLoopAndPathTooLongAreNamed) {
  const WorkFolder work;
  work.Write("V6/FONTS/keep", "");
  ASSERT_EQ(symlink("V6DataToWideChar_lp.ASC", (work.Path() / "V6/FONTS/V6DataToWideChar_lp.ASC").c_str()), 0);
  const CommandResult loop = RunV6conv(With({"--check"}, "lp"), work.Path());
  EXPECT_EQ(loop.exitCode, 1);
  EXPECT_EQ(loop.err, "v6conv: error: V6/FONTS/V6DataToWideChar_lp.ASC: cannot open: the symbolic links along it "
                      "lead round in a loop (Too many levels of symbolic links)\n");

  const std::string longName(300, 'n');
  const CommandResult tooLong = RunV6conv(With({"--check"}, "de", "850", longName), work.Path());
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_EQ(tooLong.err, "v6conv: error: " + longName +
                             "/FONTS/V6DataToWideChar_de.ASC: cannot open: the path, or a name in it, is longer "
                             "than the system allows (File name too long)\n");
}

}  // namespace
}  // namespace v6conv::Testing
