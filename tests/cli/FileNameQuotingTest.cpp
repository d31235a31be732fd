// File names in messages are escaped as `ls --quoting-style=escape` escapes them: a name holding
// a newline cannot forge a second message, and one holding a terminal escape cannot steer the
// terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CommandRunner.h"
#include "cli/Diagnostics.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;

struct QuoteCase {
  std::string name;
  std::string raw;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }

class QuoteCases : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCases, EscapesAsLsDoes) { EXPECT_EQ(QuoteForMessage(GetParam().raw), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Names, QuoteCases,
    testing::Values(QuoteCase{"PlainTextAndSpacesStay", "data/my file.dat", "data/my file.dat"},
                    QuoteCase{"NamedControls", "a\nb\tc\rd\ae\bf\vg\fh", R"(a\nb\tc\rd\ae\bf\vg\fh)"},
                    QuoteCase{"OtherControlsInOctal", std::string("x\0y\x1B[31mz\x7F", 10), R"(x\000y\033[31mz\177)"},
                    QuoteCase{"Backslash", R"(C:\V6)", R"(C:\\V6)"},
                    QuoteCase{"ValidUtf8Stays", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
                              "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    QuoteCase{"C1ControlInOctal", "a\xC2\x9B" "1m", R"(a\302\2331m)"},
                    QuoteCase{"InvalidBytesInOctal", "\xFF\xC3(\xE2\x82", R"(\377\303(\342\202)"}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return info.param.name; });

// Names reach standard error escaped, from the command's own messages and from the mapping file
// reader's, and --check's report on standard output too.
TEST(FileNamesInMessages, AreEscaped) {
  const WorkFolder work;
  const std::string evil = "a\n\x1B[2Jv6conv: error: forged";
  const std::string quoted = R"(a\n\033[2Jv6conv: error: forged)";

  const CommandResult missingInput = RunV6conv(With({evil + ".dat"}), work.Path());
  EXPECT_EQ(missingInput.exitCode, 1);
  EXPECT_EQ(missingInput.err, "v6conv: error: " + quoted + ".dat: No such file or directory\n");

  work.Write("data/" + evil + ".dat", kSampleText);
  const CommandResult notWritten = RunV6conv(With({"data/" + evil + ".dat", "-o", "no/such/" + evil}), work.Path());
  EXPECT_EQ(notWritten.exitCode, 1);
  EXPECT_EQ(notWritten.err.find('\x1B'), std::string::npos) << notWritten.err;
  EXPECT_NE(notWritten.err.find("v6conv: error: no/such/" + quoted + ": "), std::string::npos) << notWritten.err;

  work.Write(evil + "/FONTS/V6DataToWideChar_de.ASC", "21\t167\nnote\n");
  const CommandResult check = RunV6conv(With({"--check"}, "de", "850", evil), work.Path());
  EXPECT_EQ(check.out.find('\x1B'), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(quoted + "/FONTS/V6DataToWideChar_de.ASC:2: warning: "), std::string::npos) << check.out;

  const CommandResult missingMapping = RunV6conv(With({"data/a.dat"}, "de", "850", evil + "x"), work.Path());
  EXPECT_EQ(missingMapping.exitCode, 1);
  EXPECT_EQ(missingMapping.err.find('\x1B'), std::string::npos) << missingMapping.err;
  EXPECT_EQ(missingMapping.err.find('\n'), missingMapping.err.size() - 1) << missingMapping.err;
}

}  // namespace
}  // namespace v6conv::Testing
