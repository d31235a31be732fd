// Arbitrary bytes as a mapping file through Init. Input layout:
//   byte 0    code page selector (see PickCodePage; includes unsupported numbers)
//   byte 1    bit 0: store the file under a name in other case (FONTS -> fonts, ...), found
//             only by matching without regard to case
//   the rest  the mapping file's content
// Checks that Init never crashes, that its result and report agree with each other, that it
// is deterministic, and that the C interface reports the same.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6::Fuzzing {
namespace {

bool SameReport(const InitReport& a, const InitReport& b) {
  return a.error == b.error && a.line == b.line && a.detail == b.detail && a.mappingFile == b.mappingFile &&
         a.skippedLineCount == b.skippedLineCount && a.skippedLines == b.skippedLines;
}

void CheckReport(const InitReport& report, bool ready, std::int32_t codePage) {
  Check(ready == (report.error == InitError::None), "Init's result and the report's error agree");
  Check(report.Message().empty() == ready, "a message exactly when Init failed");
  Check(report.codePage == codePage, "the report names the code page");
  if (FindCodePage(codePage) == nullptr) {
    Check(report.error == InitError::UnsupportedCodePage, "an unsupported code page is rejected");
    return;
  }
  // The file exists and is readable, so only its content can make Init fail.
  Check(report.error == InitError::None || report.error == InitError::ValueOutOfRange,
        "a readable mapping file fails only on a value out of range");
  if (report.error == InitError::ValueOutOfRange) {
    Check(report.line >= 1, "the bad value's line is named");
    Check(report.Message().find(std::string(":").append(std::to_string(report.line)).append(": ")) != std::string::npos,
          "the message names the line");
  }
  Check(report.skippedLines.size() == std::min<std::uint64_t>(report.skippedLineCount,
                                                              InitReport::kMaxListedSkippedLines),
        "the first skipped lines are listed, the rest counted");
  Check(std::is_sorted(report.skippedLines.begin(), report.skippedLines.end()) &&
            std::adjacent_find(report.skippedLines.begin(), report.skippedLines.end()) == report.skippedLines.end(),
        "skipped lines are listed once each, in order");
}

void CheckInit(const Testing::Version6Folder& folder, std::int32_t codePage) {
  const std::string path = folder.Path().string();
  Version6ToWideCharConverter converter;
  const bool ready = converter.Init(path, "de", codePage);
  const InitReport first = converter.LastInitReport();
  CheckReport(first, ready, codePage);

  if (ready) {
    std::u16string converted;
    const auto bytes = Testing::AllBytes();
    Check(converter.Convert(bytes, converted) && converted.size() == bytes.size(), "a ready converter converts");
    Check(!converter.Init(path, "de", codePage) &&
              converter.LastInitReport().error == InitError::AlreadyInitialized,
          "a second Init is refused");
    converter.Dispose();
  }
  Check(converter.Init(path, "de", codePage) == ready && SameReport(converter.LastInitReport(), first),
        "Init again gives the same result");

  v6_converter* c = v6_converter_new();
  Check(c != nullptr, "v6_converter_new");
  Check(v6_converter_init(c, path.c_str(), "de", codePage) == (ready ? 1 : 0), "the C interface agrees");
  Check(first.Message() == v6_converter_error(c), "the C interface gives the same message");
  v6_converter_free(c);
}

}  // namespace
}  // namespace Velmo::Version6::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Velmo::Version6;
  // One installation for each way of naming the file; each input overwrites its mapping file.
  static const Testing::Version6Folder exactName;
  static const Testing::Version6Folder otherCase;

  std::span<const std::uint8_t> input(data, size);
  const std::int32_t codePage = Fuzzing::PickCodePage(Fuzzing::TakeByte(input));
  const bool inOtherCase = (Fuzzing::TakeByte(input) & 1) != 0;
  const std::string_view content(reinterpret_cast<const char*>(input.data()), input.size());

  if (inOtherCase) {
    otherCase.Write("fonts/v6datatowidechar_DE.asc", content);
  } else {
    exactName.WriteMapping("de", content);
  }
  Fuzzing::CheckInit(inOtherCase ? otherCase : exactName, codePage);
  return 0;
}
