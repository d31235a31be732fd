// The documents that describe the command say what it does: the manual page lists the options
// that --help lists, --help marks what is required, and the guide shows what --check says of
// the bundled sample.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

using Velmo::Version6::Testing::TempFolder;

const std::filesystem::path kSourceFolder = V6CONV_SOURCE_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Each option of --help as "-o, --output FILE": its names, then the value it takes.
std::vector<std::string> HelpOptions(const std::string& help, std::vector<std::string>& required) {
  std::vector<std::string> options;
  bool inOptions = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Options:") {
      inOptions = true;
    } else if (inOptions && line.empty()) {
      break;
    } else if (inOptions) {
      // "  -o,--output FILE            Write ...": the names and value end at the column's gap.
      std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
      std::string names;
      words >> names;
      ReplaceAll(names, ",", ", ");
      for (std::string word; words >> word;) {
        if (word == "REQUIRED") {
          required.push_back(names);
        } else {
          names += " " + word;
        }
      }
      options.push_back(names);
    }
  }
  return options;
}

// Each option of the manual page's OPTIONS section: the line after each .TP, without fonts.
std::vector<std::string> ManualPageOptions(const std::string& page) {
  std::vector<std::string> options;
  bool inOptions = false;
  bool tag = false;
  for (std::string line : Lines(page)) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
    } else if (inOptions && line == ".TP") {
      tag = true;
    } else if (tag) {
      for (const char* font : {"\\fB", "\\fI", "\\fR"}) ReplaceAll(line, font, "");
      ReplaceAll(line, "\\-", "-");
      options.push_back(line);
      tag = false;
    }
  }
  return options;
}

TEST(Documentation, ManualPageListsTheOptionsOfHelp) {
  const TempFolder work;
  const CommandResult help = RunV6conv({"--help"}, work.Path());
  ASSERT_EQ(help.exitCode, 0);
  std::vector<std::string> required;
  const std::vector<std::string> helpOptions = HelpOptions(help.out, required);
  ASSERT_GT(helpOptions.size(), 10u) << help.out;
  EXPECT_EQ(ManualPageOptions(ReadWholeFile(kSourceFolder / "docs/v6conv.1")), helpOptions);
}

TEST(Documentation, HelpMarksTheRequiredOptions) {
  const TempFolder work;
  const CommandResult help = RunV6conv({"--help"}, work.Path());
  std::vector<std::string> required;
  HelpOptions(help.out, required);
  EXPECT_EQ(required, (std::vector<std::string>{"--v6 DIR", "--lang CODE", "--codepage CP"}));
  EXPECT_NE(help.out.find("Usage: v6conv --v6 DIR --lang CODE --codepage CP [OPTIONS] [FILE...]\n"), std::string::npos);
}

// The guide shows the command and, on the lines after it up to the end of its block, the output.
TEST(Documentation, GuideShowsWhatCheckSaysOfTheSample) {
  const std::string command = "$ v6conv --v6 samples/V6 --lang de --codepage 850 --check\n";
  const std::string guide = ReadWholeFile(kSourceFolder / "docs/command.md");
  const std::size_t start = guide.find(command);
  ASSERT_NE(start, std::string::npos) << "docs/command.md does not show " << command;
  const std::size_t outputStart = start + command.size();
  const std::string shown = guide.substr(outputStart, guide.find("```", outputStart) - outputStart);

  const CommandResult result = RunV6conv({"--v6", "samples/V6", "--lang", "de", "--codepage", "850", "--check"},
                                         kSourceFolder);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, shown);
}

}  // namespace
}  // namespace v6conv::Testing
