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
#include "cli/TextEncoding.h"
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
  EncodeUtf8(std::u16string_view(&unit, 1), text);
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
    std::string text = "bytes";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      text += i == 0 ? " " : i + 1 == bytes.size() ? " and " : ", ";
      text += ByteName(bytes[i]) + (lineOf[bytes[i]] != 0 ? " (line " + std::to_string(lineOf[bytes[i]]) + ")"
                                                        : std::string(" (code page)"));
    }
    findings.push_back({lastLine, false, text + " all stand for " + Describe(unit) +
                                             "; converting back gives only one of them"});
  }
}

}  // namespace

void ListCodePages() {
  for (const CodePageInfo& codePage : SupportedCodePages()) {
    std::string names;
    for (const std::string& name : CodePageNames(codePage)) names += (names.empty() ? "" : ", ") + name;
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
            << converter.LastInitReport().mappingFile << "\n"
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
  const CodePageInfo* codePage = FindCodePage(options.codePage);
  if (codePage == nullptr) {
    PrintError("code page " + std::to_string(options.codePage) + " is not supported (see --list-codepages)");
    return 1;
  }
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

  std::vector<Finding> findings;
  std::array<char16_t, 256> table = codePage->byteToCodeUnit;
  std::array<std::uint64_t, 256> lineOf{};  // the line that last set each byte; 0: the code page
  for (MappingLine line; reader.Next(line);) {
    const MappingLineEffect effect = EffectOf(line);
    if (effect == MappingLineEffect::None) continue;
    if (effect != MappingLineEffect::Applied) {
      findings.push_back({line.number, effect == MappingLineEffect::OutOfRange, DescribeEffect(line)});
      continue;
    }
    const std::uint32_t byte = line.byteValue.Value();
    if (lineOf[byte] != 0) {
      findings.push_back({line.number, false,
                          "byte " + std::to_string(byte) + " is given again (first on line " +
                              std::to_string(lineOf[byte]) + "); this line wins"});
    }
    table[byte] = static_cast<char16_t>(line.codeUnit.Value());
    lineOf[byte] = line.number;
  }
  if (reader.ReadFailed(report)) {
    PrintError(report.Message());
    return 1;
  }
  FindSharedCodeUnits(table, lineOf, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });

  const std::string& file = report.mappingFile;
  std::size_t errors = 0;
  for (const Finding& finding : findings) {
    errors += finding.error ? 1 : 0;
    std::cout << file << ':' << finding.line << ": " << (finding.error ? "error: " : "warning: ") << finding.text
              << '\n';
  }
  std::cout << file << ": " << errors << " error(s), " << findings.size() - errors << " warning(s)\n";
  return errors == 0 ? 0 : 1;
}

}  // namespace v6conv
