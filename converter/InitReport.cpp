#include "velmo/version6/InitReport.h"

namespace Velmo::Version6 {

void InitReport::AddSkippedLine(std::uint64_t lineNumber) {
  ++skippedLineCount;
  if (skippedLines.size() < kMaxListedSkippedLines) skippedLines.push_back(lineNumber);
}

std::string InitReport::Message() const {
  const std::string file = mappingFile.empty() ? std::string("mapping file") : mappingFile;
  const std::string withDetail = detail.empty() ? std::string() : ": " + detail;
  switch (error) {
    case InitError::None:
      return {};
    case InitError::AlreadyInitialized:
      return "the converter is already initialised";
    case InitError::InvalidArgument:
      return "invalid argument" + withDetail;
    case InitError::UnsupportedCodePage:
      return "code page " + std::to_string(codePage) + " is not supported";
    case InitError::UnsafeLanguageCode:
      return "language code must not contain '\\', '/' or ':'" + withDetail;
    case InitError::FileNotFound:
      return file + ": mapping file not found" + withDetail;
    case InitError::AmbiguousFileName:
      return file + ": several names match when case is ignored" + withDetail;
    case InitError::NotARegularFile:
      return file + ": not a regular file";
    case InitError::CannotOpen:
      return file + ": cannot open" + withDetail;
    case InitError::ReadFailed:
      return file + ": read error" + withDetail;
    case InitError::ValueOutOfRange:
      return file + ":" + std::to_string(line) + ": " + detail;
  }
  return {};
}

}  // namespace Velmo::Version6
