#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velmo/version6/Export.h"

namespace Velmo::Version6 {

// Why an initialisation failed.
enum class InitError {
  None,
  AlreadyInitialized,   // the object already holds a converter
  InvalidArgument,      // a path or language code that is not valid UTF-8 / UTF-16, or holds a NUL
  UnsupportedCodePage,  // not one of SupportedCodePages()
  UnsafeLanguageCode,   // holds '\', '/' or ':', which would leave the FONTS folder
  FileNotFound,
  AmbiguousFileName,    // no exact match, and several names match without regard to case
  NotARegularFile,      // a folder, a device, a pipe, ...
  CannotOpen,
  ReadFailed,
  ValueOutOfRange,      // a byte above 255 or a code unit above 65535 (or negative)
};

// What an initialisation did: why it failed, and the mapping file lines it skipped.
struct VELMO_VERSION6_API InitReport {
  // Skipped line numbers beyond this many are only counted, so that memory stays bounded.
  static constexpr std::size_t kMaxListedSkippedLines = 1000;

  InitError error = InitError::None;
  std::int32_t codePage = 0;
  std::string mappingFile;  // the mapping file tried or read, as a native path in UTF-8
  std::uint64_t line = 0;   // the line holding the bad value, for ValueOutOfRange
  // The system's message, or the bad value; for FileNotFound, which of the Version 6 folder,
  // its FONTS folder and the language's file is missing, and the languages FONTS holds; for
  // AmbiguousFileName, the names that match. Lists stop after kMaxListedNames names.
  std::string detail;
  static constexpr std::size_t kMaxListedNames = 20;

  // Lines with text but no complete pair of numbers; blank lines are not counted.
  std::uint64_t skippedLineCount = 0;
  std::vector<std::uint64_t> skippedLines;  // the first kMaxListedSkippedLines of them

  void AddSkippedLine(std::uint64_t lineNumber);

  // One line naming the file and line, e.g.
  // "/v6/FONTS/V6DataToWideChar_de.ASC:7: code unit 70000 is out of range (0 to 65535)";
  // empty when there was no error.
  std::string Message() const;
};

}  // namespace Velmo::Version6
