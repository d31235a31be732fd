// Arbitrary bytes as a mapping file's content, read in memory (no file is written), line by line
// against a plain reference: the text split into lines as Windows text mode splits it, and each
// line parsed by the C library's sscanf with "%u\t%u", the format the lines are defined by.
// Checks each line's number, kind and values, what the line says it ignored, and that its
// effect and description agree with its values. Input: the whole input is the content.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "velmo/version6/MappingFile.h"

namespace Velmo::Version6::Fuzzing {
namespace {

constexpr char kCtrlZ = '\x1A';

// The lines of `content` in text mode: a UTF-8 byte-order mark at the start is dropped, Ctrl-Z
// ends the text, CR LF and LF end a line, and a lone CR is an ordinary character.
std::vector<std::string> TextModeLines(std::string_view content) {
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  content = content.substr(0, content.find(kCtrlZ));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n' || (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) {
      i += content[i] == '\r' ? 1 : 0;
      lines.push_back(line);
      line.clear();
    } else {
      line += content[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What %u stores for a number the reader read: strtoul's value, cut to 32 bits.
std::uint32_t AsScanned(const MappingNumber& number) {
  constexpr std::uint64_t kMax = std::numeric_limits<unsigned long>::max();
  if (number.magnitude >= kMax) return static_cast<std::uint32_t>(kMax);  // out of range: ULONG_MAX
  const std::uint64_t value = number.negative ? 0 - number.magnitude : number.magnitude;
  return static_cast<std::uint32_t>(value);
}

void CheckLine(const MappingLine& line, const std::string& text) {
  // sscanf reads a C string: the line up to its first NUL.
  const std::string scanned = text.substr(0, text.find('\0'));
  unsigned byteValue = 0;
  unsigned codeUnit = 0;
  int end = -1;
  const int count = std::sscanf(scanned.c_str(), "%u\t%u%n", &byteValue, &codeUnit, &end);
  const bool blank = text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;

  const MappingLineKind expected = count == 2                         ? MappingLineKind::Pair
                                   : count == 1                       ? MappingLineKind::FirstNumberOnly
                                   : blank                            ? MappingLineKind::Blank
                                                                      : MappingLineKind::NoNumber;
  Check(line.kind == expected, "the line's kind is what sscanf reads");
  // A value of exactly ULONG_MAX, negated, is the one sscanf gives 1 for and the saturated
  // magnitude cannot show; it is left out.
  const auto comparable = [](const MappingNumber& n) {
    return !(n.negative && n.magnitude == std::numeric_limits<std::uint64_t>::max());
  };
  if (count >= 1 && comparable(line.byteValue)) Check(AsScanned(line.byteValue) == byteValue, "the byte's value");
  if (count == 2 && comparable(line.codeUnit)) Check(AsScanned(line.codeUnit) == codeUnit, "the code unit's value");

  if (count == 2) {
    // What follows the pair: kept from its first character that is not blank.
    const std::string rest = text.substr(static_cast<std::size_t>(end));
    const std::size_t start = rest.find_first_not_of(" \t\n\v\f\r");
    const std::string ignored = start == std::string::npos ? std::string() : rest.substr(start);
    Check(line.ignoredText == ignored.substr(0, MappingLine::kMaxKeptText), "the ignored text is the rest's start");
    Check(line.ignoredTextCut == (ignored.size() > MappingLine::kMaxKeptText), "the ignored text is marked as cut");
  } else {
    Check(line.ignoredText.empty() && !line.ignoredTextCut, "only a pair keeps ignored text");
  }
  if (line.carriageReturn) Check(text.find('\r') != std::string::npos, "a carriage return is noted only where one is");
  if (line.hexadecimal) {
    Check(text.find("0x") != std::string::npos || text.find("0X") != std::string::npos,
          "hexadecimal is noted only where 0x is");
  }

  const MappingLineEffect effect = EffectOf(line);
  const bool fits = count == 2 && line.byteValue.FitsIn(0xFF) && line.codeUnit.FitsIn(0xFFFF);
  Check((effect == MappingLineEffect::Applied) == fits, "a line applies exactly when its pair fits the tables");
  Check((effect == MappingLineEffect::None) == (expected == MappingLineKind::Blank), "only a blank line is none");
  if (fits) Check(line.byteValue.Value() == byteValue && line.codeUnit.Value() == codeUnit, "applied values");
  const bool described = effect == MappingLineEffect::Skipped || effect == MappingLineEffect::OutOfRange;
  Check(DescribeEffect(line).empty() != described, "skipped and out-of-range lines say why");
}

}  // namespace
}  // namespace Velmo::Version6::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Velmo::Version6;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = Fuzzing::TextModeLines(content);

  MappingFileReader reader;
  reader.OpenContent(content);
  std::size_t index = 0;
  for (MappingLine line; reader.Next(line); ++index) {
    Fuzzing::Check(index < expected.size(), "no more lines than text mode gives");
    Fuzzing::Check(line.number == index + 1, "lines are numbered from 1");
    Fuzzing::CheckLine(line, expected[index]);
  }
  Fuzzing::Check(index == expected.size(), "as many lines as text mode gives");
  InitReport report;
  Fuzzing::Check(!reader.ReadFailed(report), "content in memory never fails to read");
  return 0;
}
