#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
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
// What the line holds beyond its numbers is noted for diagnostics; it changes nothing in how
// the line applies.
struct MappingLine {
  // Text after the pair is kept up to this many bytes, so that memory stays bounded.
  static constexpr std::size_t kMaxKeptText = 24;

  std::uint64_t number = 0;  // 1-based
  MappingLineKind kind = MappingLineKind::Blank;
  MappingNumber byteValue;
  MappingNumber codeUnit;
  bool hexadecimal = false;     // a number written as 0x...: %u reads the 0 and stops at the x
  bool carriageReturn = false;  // a CR that no LF follows, which ends no line in text mode, between
                                // the numbers or before text after them
  std::string ignoredText;      // for a Pair, the start of any text after it (blanks before it left out)
  bool ignoredTextCut = false;  // ignoredText holds only the first kMaxKeptText bytes of it
};

// What a line does when Init applies the file.
enum class MappingLineEffect {
  None,        // a blank line
  Skipped,     // text without a complete pair of numbers; the tables stay as they are
  OutOfRange,  // a byte above 255 or a code unit above 65535 (or negative): Init fails
  Applied,     // the code unit is set for the byte, and the byte for the code unit
};

// The effect of `line`. A byte out of range fails the file even on a line that would be skipped.
VELMO_VERSION6_API MappingLineEffect EffectOf(const MappingLine& line) noexcept;

// Why a Skipped or OutOfRange line is so, e.g. "code unit 70000 is out of range (0 to 65535)"
// or "no number; the line is skipped"; empty for the other effects.
VELMO_VERSION6_API std::string DescribeEffect(const MappingLine& line);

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

  // Opens the mapping file of a Version 6 folder and a language code (see MappingFileName),
  // refusing a language code that IsUnsafeLanguageCode.
  bool OpenForLanguage(std::u16string_view pathToVersion6, std::u16string_view languageIsoCode, InitReport& report);

  // Reads `content`, a mapping file's bytes held in memory, instead of a file; `content` must
  // outlive the reading. Lines are read exactly as from a file.
  void OpenContent(std::string_view content);

  // Reads the next line; false at the end of the text or on a read error (see ReadFailed).
  bool Next(MappingLine& line);

  // True when reading stopped on an error rather than at the end; `report` gets the details.
  bool ReadFailed(InitReport& report) const;

  // What a Ctrl-Z byte left unread: the line it stands on, and the last line after it that holds
  // anything but blanks and further Ctrl-Z bytes (DOS editors pad files with those).
  struct TextAfterCtrlZ {
    std::uint64_t ctrlZLine = 0;
    std::uint64_t lastLine = 0;
  };
  // After Next has returned false: the text that a Ctrl-Z byte ended before it; none when the
  // file held no Ctrl-Z or nothing but blanks after it. Reads the rest of the file, piece by
  // piece, to find out (a read error is then left for ReadFailed).
  std::optional<TextAfterCtrlZ> TextIgnoredAfterCtrlZ();

 private:
  bool Fill();
  int ReadByte();
  bool ReadNumber(int& c, MappingNumber& number, MappingLine& line);
  void Restart();
  void SkipByteOrderMark();

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::filesystem::path path_;
  std::unique_ptr<unsigned char[]> buffer_;  // what was read from the file
  const unsigned char* data_ = nullptr;      // the bytes being read: buffer_, or the content
  std::size_t bufferSize_ = 0;
  std::size_t bufferPos_ = 0;
  std::uint64_t lineNumber_ = 0;
  bool atStart_ = true;
  bool ended_ = false;
  bool endedAtCtrlZ_ = false;
  std::uint64_t ctrlZLine_ = 0;
  int readErrno_ = 0;
};

}  // namespace Velmo::Version6
