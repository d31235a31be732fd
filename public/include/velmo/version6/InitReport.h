#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velmo/version6/Export.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6 {

// Why an initialisation failed. The values are the C interface's codes (v6_init_error in
// version6.h), where the list lives: an error has a code there before it can have a name here.
enum class InitError {
  None = V6_INIT_OK,
  // the object already holds a converter
  AlreadyInitialized = V6_INIT_ALREADY_INITIALIZED,
  // a path or language code that is not valid UTF-8 / UTF-16, or holds a NUL
  InvalidArgument = V6_INIT_INVALID_ARGUMENT,
  // not one of SupportedCodePages()
  UnsupportedCodePage = V6_INIT_UNSUPPORTED_CODE_PAGE,
  // holds '\', '/' or ':', which would leave the FONTS folder
  UnsafeLanguageCode = V6_INIT_UNSAFE_LANGUAGE_CODE,
  FileNotFound = V6_INIT_FILE_NOT_FOUND,
  // no exact match, and several names match without regard to case
  AmbiguousFileName = V6_INIT_AMBIGUOUS_FILE_NAME,
  // a folder, a device, a pipe, ...
  NotARegularFile = V6_INIT_NOT_A_REGULAR_FILE,
  CannotOpen = V6_INIT_CANNOT_OPEN,
  ReadFailed = V6_INIT_READ_FAILED,
  // a byte above 255 or a code unit above 65535 (or negative)
  ValueOutOfRange = V6_INIT_VALUE_OUT_OF_RANGE,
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
