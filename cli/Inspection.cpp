#include "cli/Inspection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/CodePageNames.h"
#include "cli/Diagnostics.h"
#include "cli/PathText.h"
#include "cli/platform/FileSystem.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/MappingFile.h"
#include "velmo/version6/Unicode.h"

namespace v6conv {
namespace {

using namespace Velmo::Version6;

constexpr std::uint32_t kMaxByte = 0xFF;

// The character as UTF-8 when a terminal can show it; empty for controls, surrogates and
// noncharacters.
std::string Shown(char16_t unit) {
  const bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
  if (control || IsSurrogate(unit) || unit >= 0xFFFE) return {};
  std::string text;
  AppendUtf16AsUtf8(std::u16string_view(&unit, 1), text);
  return text;
}

std::string Describe(char16_t unit) {
  const std::string shown = Shown(unit);
  return CodePointName(unit) + (shown.empty() ? std::string() : " '" + shown + "'");
}

struct Finding {
  std::uint64_t line;
  bool error;
  std::string text;
};

// Prints findings and counts them for the summary.
class FindingPrinter {
 public:
  explicit FindingPrinter(std::string file) : file_(std::move(file)) {}

  void Print(const Finding& finding) {
    ++(finding.error ? errors_ : warnings_);
    std::cout << file_ << ':' << finding.line << ": " << (finding.error ? "error: " : "warning: ") << finding.text
              << '\n';
  }

  // The summary line; returns the exit status.
  int Finish() const {
    std::cout << file_ << ": " << errors_ << " error(s), " << warnings_ << " warning(s)\n";
    return errors_ == 0 ? 0 : 1;
  }

 private:
  std::string file_;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
};

// Warnings for code units that two or more bytes stand for, where the mapping file has a hand
// in it: the way back cannot tell those bytes apart.
void FindSharedCodeUnits(const std::array<char16_t, 256>& table, const std::array<std::uint64_t, 256>& lineOf,
                         std::vector<Finding>& findings) {
  std::map<char16_t, std::vector<unsigned>> bytesOf;
  for (unsigned byte = 0; byte <= kMaxByte; ++byte) bytesOf[table[byte]].push_back(byte);
  for (const auto& [unit, bytes] : bytesOf) {
    std::uint64_t lastLine = 0;
    for (const unsigned byte : bytes) lastLine = std::max(lastLine, lineOf[byte]);
    if (bytes.size() < 2 || lastLine == 0) continue;
    std::vector<std::string> names;
    for (const unsigned byte : bytes) {
      names.push_back(ByteName(byte) + (lineOf[byte] != 0 ? " (line " + std::to_string(lineOf[byte]) + ")"
                                                          : std::string(" (code page)")));
    }
    findings.push_back({lastLine, false,
                        "bytes " + ListInWords(names) + (bytes.size() == 2 ? " both" : " all") + " stand for " +
                            Describe(unit) + "; converting back gives only one of them"});
  }
}

// Warnings for bytes that the mapping file gives half of a surrogate pair: UTF-8 cannot hold such
// a code unit unless the neighbouring byte gives the other half.
void FindSurrogates(const std::array<char16_t, 256>& table, const std::array<std::uint64_t, 256>& lineOf,
                    std::vector<Finding>& findings) {
  for (unsigned byte = 0; byte <= kMaxByte; ++byte) {
    if (lineOf[byte] == 0 || !IsSurrogate(table[byte])) continue;
    const bool high = IsHighSurrogate(table[byte]);
    findings.push_back({lineOf[byte], false,
                        "byte " + ByteName(byte) + " stands for " + CodePointName(table[byte]) +
                            (high ? ", a high surrogate: UTF-8 output fails where this byte is not followed by a "
                                    "byte that stands for a low surrogate"
                                  : ", a low surrogate: UTF-8 output fails where this byte does not follow a byte "
                                    "that stands for a high surrogate") +
                            " (UTF-16 output keeps it)"});
  }
}

// The encoding name of a file saved as UTF-16, recognised by its byte-order mark or by NULs in
// every other byte of its start; empty for anything else (also for a file that cannot be opened,
// which the mapping file reader then reports).
std::string Utf16FormOf(const std::string& file) {
  std::array<unsigned char, 512> head{};
  std::size_t size = 0;
  std::string ignored;
  if (std::FILE* stream = OpenInput(PathFromUtf8(file), false, ignored)) {
    size = std::fread(head.data(), 1, head.size(), stream);
    std::fclose(stream);
  }
  if (size >= 2 && head[0] == 0xFF && head[1] == 0xFE) return "UTF-16 (little-endian, with a byte-order mark)";
  if (size >= 2 && head[0] == 0xFE && head[1] == 0xFF) return "UTF-16 (big-endian, with a byte-order mark)";
  std::size_t littleEndianUnits = 0;
  std::size_t bigEndianUnits = 0;
  const std::size_t units = size / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned char first = head[2 * i];
    const unsigned char second = head[2 * i + 1];
    littleEndianUnits += first != 0 && second == 0 ? 1 : 0;
    bigEndianUnits += first == 0 && second != 0 ? 1 : 0;
  }
  // Mostly ASCII characters in either byte order; ASCII text has no NUL at all.
  if (units > 0 && 2 * littleEndianUnits >= units) return "UTF-16LE (without a byte-order mark)";
  if (units > 0 && 2 * bigEndianUnits >= units) return "UTF-16BE (without a byte-order mark)";
  return {};
}

// What a line holds beyond its effect: a number in hexadecimal, text after the pair, lines run
// together by carriage returns without line feeds. Empty when there is nothing to say.
std::string NotesOn(const MappingLine& line) {
  std::string notes;
  const auto add = [&notes](const std::string& note) { notes += (notes.empty() ? "" : "; ") + note; };
  if (line.hexadecimal) {
    add("hexadecimal is not read: 0x... reads as 0 and the text after it is ignored (write the numbers in decimal)");
  }
  if (line.carriageReturn) {
    add("the line holds carriage returns without line feeds (old Mac line endings), which end no line when the "
        "file is read: it is read as one line, and only its first pair can apply (save the file with LF or CR LF "
        "line endings)");
  } else if (!line.ignoredText.empty() && !line.hexadecimal) {
    std::string text = line.ignoredText;
    text.erase(text.find_last_not_of(" \t\v\f\r") + 1);
    add("the text after the pair, \"" + QuoteForMessage(text) + (line.ignoredTextCut ? "..." : "") +
        "\", is ignored (one pair per line)");
  }
  return notes;
}

}  // namespace

void ListCodePages() {
  for (const CodePageInfo& codePage : SupportedCodePages()) {
    std::string names;
    for (const std::string& name : CodePageNames(codePage.number)) names += (names.empty() ? "" : ", ") + name;
    std::printf("%5d  %-34s %s\n", codePage.number, names.c_str(), std::string(codePage.name).c_str());
  }
  std::printf("\nEvery name gives Windows' table of its page. Bytes a standard leaves undefined get Windows'\n"
              "values (C1 controls or private-use code units); these read otherwise (the standard's value in\n"
              "brackets):\n");
  for (const StandardDifferences& page : DifferencesFromStandards()) {
    std::string text;
    for (const ByteDifference& difference : page.bytes) {
      text += (text.empty() ? "" : ", ") + ByteName(difference.byte) + " " + CodePointName(difference.windows) +
              " (" + CodePointName(difference.standard) + ")";
    }
    if (page.remark != nullptr) text += (text.empty() ? "" : "; ") + std::string(page.remark);
    std::printf("  %s (%d), against %s: %s\n", page.name, page.number, page.standard, text.c_str());
  }
}

void ShowTable(const Version6ToWideCharConverter& converter, std::int32_t codePage) {
  std::array<char16_t, 256> table{};
  converter.GetByteToCodeUnitTable(table);
  const CodePageInfo* info = FindCodePage(codePage);
  std::cout << "Code page " << codePage << " (" << info->name << ") corrected by "
            << QuoteForMessage(converter.LastInitReport().mappingFile) << "\n"
            << "Entries the mapping file changed show the code page's own value after them.\n\n"
            << "Byte        Code unit  Char\n";
  for (unsigned byte = 0; byte <= kMaxByte; ++byte) {
    char line[64];
    const std::string shown = Shown(table[byte]);
    std::snprintf(line, sizeof line, "%s %3u    %s", ByteName(byte).c_str(), byte, CodePointName(table[byte]).c_str());
    std::cout << line << "     " << (shown.empty() ? " " : shown);
    if (table[byte] != info->byteToCodeUnit[byte]) {
      std::cout << "     changed (code page: " << Describe(info->byteToCodeUnit[byte]) << ")";
    }
    std::cout << '\n';
  }
}

int CheckMappingFile(const Options& options) {
  std::u16string folder;
  std::u16string language;
  if (!AppendUtf8AsUtf16(options.v6Folder, folder) || !AppendUtf8AsUtf16(options.language, language)) {
    PrintError("the folder or language code is not valid UTF-8");
    return 1;
  }
  InitReport report;
  MappingFileReader reader;
  if (!reader.OpenForLanguage(folder, language, report)) {
    PrintError(report.Message());
    return 1;
  }
  FindingPrinter printer(QuoteForMessage(report.mappingFile));
  if (const std::string utf16 = Utf16FormOf(report.mappingFile); !utf16.empty()) {
    printer.Print({1, true, "the file is " + utf16 + ", but mapping files are read as single bytes: every line is "
                            "skipped and the code page is used uncorrected; save the file as ASCII text"});
    return printer.Finish();
  }

  // Findings about single lines are printed as they are found, so that memory stays bounded
  // however many there are; those about the whole table follow once the file is read.
  std::array<char16_t, 256> table = FindCodePage(options.codePage)->byteToCodeUnit;
  std::array<std::uint64_t, 256> lineOf{};  // the line that last set each byte; 0: the code page
  for (MappingLine line; reader.Next(line);) {
    const MappingLineEffect effect = EffectOf(line);
    if (effect == MappingLineEffect::None) continue;
    const std::string notes = NotesOn(line);
    if (effect != MappingLineEffect::Applied) {
      printer.Print({line.number, effect == MappingLineEffect::OutOfRange,
                     DescribeEffect(line) + (notes.empty() ? "" : "; " + notes)});
      continue;
    }
    if (!notes.empty()) printer.Print({line.number, false, notes});
    const std::uint32_t byte = line.byteValue.Value();
    if (lineOf[byte] != 0) {
      printer.Print({line.number, false,
                     "byte " + std::to_string(byte) + " is given again (first on line " +
                         std::to_string(lineOf[byte]) + "); this line wins"});
    }
    table[byte] = static_cast<char16_t>(line.codeUnit.Value());
    lineOf[byte] = line.number;
  }
  if (const std::optional<MappingFileReader::TextAfterCtrlZ> ignored = reader.TextIgnoredAfterCtrlZ()) {
    const std::string rest = ignored->lastLine == ignored->ctrlZLine
                                 ? std::string("the rest of this line")
                                 : "the rest of the file, up to line " + std::to_string(ignored->lastLine) + ",";
    printer.Print({ignored->ctrlZLine, false,
                   "a Ctrl-Z byte (0x1A) ends the text here, as in DOS text files: " + rest +
                       " is ignored (remove the byte for what follows it to apply)"});
  }
  if (reader.ReadFailed(report)) {
    PrintError(report.Message());
    return 1;
  }
  std::vector<Finding> tableFindings;
  FindSharedCodeUnits(table, lineOf, tableFindings);
  FindSurrogates(table, lineOf, tableFindings);
  std::stable_sort(tableFindings.begin(), tableFindings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (const Finding& finding : tableFindings) printer.Print(finding);
  return printer.Finish();
}

void WarnAboutSkippedLines(const InitReport& report) {
  if (report.skippedLineCount == 0) return;
  PrintWarning(QuoteForMessage(report.mappingFile) + ": " + std::to_string(report.skippedLineCount) +
               " line(s) skipped, the first at line " + std::to_string(report.skippedLines.front()) +
               "; see --check");
}

}  // namespace v6conv
