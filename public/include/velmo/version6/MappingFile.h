#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "velmo/version6/Export.h"
#include "velmo/version6/InitReport.h"

namespace Velmo::Version6 {

// The mapping file's name in Windows form: the folder, a backslash unless the folder already
// ends in one, "FONTS\V6DataToWideChar_", the language code and ".ASC".
VELMO_VERSION6_API std::u16string MappingFileName(std::u16string_view pathToVersion6,
                                                  std::u16string_view languageIsoCode);

// True when the language code could lead out of the FONTS folder ('\', '/' or ':').
VELMO_VERSION6_API bool IsUnsafeLanguageCode(std::u16string_view languageIsoCode) noexcept;

// A number as "%u" reads it: an optional sign and decimal digits.
struct VELMO_VERSION6_API MappingNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;  // saturates at the largest uint64_t

  // True when %u would give this value without wrapping and it is at most `max`.
  bool FitsIn(std::uint32_t max) const noexcept {
    return magnitude == 0 || (!negative && magnitude <= max);
  }
  std::uint32_t Value() const noexcept { return static_cast<std::uint32_t>(magnitude); }
  std::string ToString() const;
};

enum class MappingLineKind {
  Blank,            // nothing but white space
  NoNumber,         // text in which no number can be read
  FirstNumberOnly,  // the byte, but no code unit after it
  Pair,             // byte and code unit
};

// One line of a mapping file, parsed as swscanf with "%u\t%u" parses it: white space before
// each number is skipped, the tab matches any run of white space (or none), an optional sign
// may precede each number, anything after the second number is ignored.
struct MappingLine {
  std::uint64_t number = 0;  // 1-based
  MappingLineKind kind = MappingLineKind::Blank;
  MappingNumber byteValue;
  MappingNumber codeUnit;
};

// Reads a mapping file line by line in Windows text mode: CR LF or LF ends a line, a Ctrl-Z
// byte ends the text, and a UTF-8 byte-order mark at the start is skipped. Lines are parsed as
// they stream past, so memory stays bounded whatever the file holds.
class VELMO_VERSION6_API MappingFileReader {
 public:
  MappingFileReader() noexcept;
  ~MappingFileReader();
  MappingFileReader(const MappingFileReader&) = delete;
  MappingFileReader& operator=(const MappingFileReader&) = delete;

  // Opens a mapping file given by its Windows-form name (see MappingFileName). Backslashes are
  // path separators; when the exact path does not exist, each name along it is matched without
  // regard to ASCII case, as Windows would, provided the match is unique. On failure, sets
  // `report`'s error, path and detail and returns false.
  bool Open(std::u16string_view windowsFileName, InitReport& report);

  // Reads the next line; false at the end of the text or on a read error (see ReadFailed).
  bool Next(MappingLine& line);

  // True when reading stopped on an error rather than at the end; `report` gets the details.
  bool ReadFailed(InitReport& report) const;

 private:
  bool Fill();
  int ReadByte();
  bool ReadNumber(int& c, MappingNumber& number);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::filesystem::path path_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t bufferSize_ = 0;
  std::size_t bufferPos_ = 0;
  std::uint64_t lineNumber_ = 0;
  bool atStart_ = true;
  bool ended_ = false;
  int readErrno_ = 0;
};

}  // namespace Velmo::Version6
