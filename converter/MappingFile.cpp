#include "velmo/version6/MappingFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint32_t kMaxByte = 0xFF;
constexpr std::uint32_t kMaxCodeUnit = 0xFFFF;
constexpr int kEndOfText = -1;
constexpr int kCtrlZ = 0x1A;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Windows looks up names without regard to case itself; elsewhere the resolver below does.
#if defined(_WIN32)
constexpr bool kFileSystemIgnoresCase = true;
#else
constexpr bool kFileSystemIgnoresCase = false;
#endif

// Names as the file system holds them: UTF-16 on Windows, bytes (UTF-8) elsewhere.
using NativeName = std::basic_string_view<fs::path::value_type>;

fs::path::value_type AsciiLower(fs::path::value_type c) {
  return c >= 'A' && c <= 'Z' ? static_cast<fs::path::value_type>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(NativeName a, NativeName b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Finds the one entry of `folder` whose name equals `name` without regard to ASCII case.
// Returns NotFound, AmbiguousFileName or None.
InitError FindIgnoringCase(const fs::path& folder, const fs::path& name, fs::path& found) {
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
  if (error) return InitError::FileNotFound;
  int matches = 0;
  for (const fs::directory_entry& entry : entries) {
    if (EqualIgnoringAsciiCase(entry.path().filename().native(), name.native())) {
      found = folder / entry.path().filename();
      ++matches;
    }
  }
  if (matches == 0) return InitError::FileNotFound;
  return matches == 1 ? InitError::None : InitError::AmbiguousFileName;
}

// The path itself when it exists; otherwise the path whose names match it without regard to
// ASCII case, one name at a time. On Windows the path itself, whose names the file system
// matches without regard to case already.
InitError ResolveIgnoringCase(const fs::path& path, fs::path& resolved) {
  std::error_code error;
  if (kFileSystemIgnoresCase || fs::exists(fs::symlink_status(path, error))) {
    resolved = path;
    return InitError::None;
  }
  fs::path current = path.root_path();
  for (const fs::path& name : path.relative_path()) {
    if (name.empty()) continue;  // a trailing separator
    fs::path candidate = current / name;
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(candidate, error))) {
      current = std::move(candidate);
      continue;
    }
    if (const InitError result = FindIgnoringCase(current, name, candidate); result != InitError::None) {
      resolved = path;
      return result;
    }
    current = std::move(candidate);
  }
  resolved = std::move(current);
  return InitError::None;
}

// The path in UTF-8, for reports.
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Opens the file by its native (on Windows UTF-16) name, so that any folder name works.
std::FILE* OpenForReading(const fs::path& path) {
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

std::u16string MappingFileName(std::u16string_view pathToVersion6, std::u16string_view languageIsoCode) {
  std::u16string name(pathToVersion6);
  if (name.empty() || name.back() != u'\\') name += u'\\';
  name += u"FONTS\\V6DataToWideChar_";
  name += languageIsoCode;
  name += u".ASC";
  return name;
}

bool IsUnsafeLanguageCode(std::u16string_view languageIsoCode) noexcept {
  return languageIsoCode.find_first_of(u"\\/:") != std::u16string_view::npos;
}

MappingLineEffect EffectOf(const MappingLine& line) noexcept {
  switch (line.kind) {
    case MappingLineKind::Blank:
      return MappingLineEffect::None;
    case MappingLineKind::NoNumber:
      return MappingLineEffect::Skipped;
    case MappingLineKind::FirstNumberOnly:
      return line.byteValue.FitsIn(kMaxByte) ? MappingLineEffect::Skipped : MappingLineEffect::OutOfRange;
    case MappingLineKind::Pair:
      return line.byteValue.FitsIn(kMaxByte) && line.codeUnit.FitsIn(kMaxCodeUnit) ? MappingLineEffect::Applied
                                                                                  : MappingLineEffect::OutOfRange;
  }
  return MappingLineEffect::None;
}

std::string DescribeEffect(const MappingLine& line) {
  const auto outOfRange = [](const char* what, const MappingNumber& value, std::uint32_t max) {
    return std::string(what) + " " + value.ToString() + " is out of range (0 to " + std::to_string(max) + ")";
  };
  switch (EffectOf(line)) {
    case MappingLineEffect::Skipped:
      return line.kind == MappingLineKind::NoNumber
                 ? "no number; the line is skipped"
                 : "no code unit after byte " + line.byteValue.ToString() + "; the line is skipped";
    case MappingLineEffect::OutOfRange:
      return line.byteValue.FitsIn(kMaxByte) ? outOfRange("code unit", line.codeUnit, kMaxCodeUnit)
                                             : outOfRange("byte", line.byteValue, kMaxByte);
    case MappingLineEffect::None:
    case MappingLineEffect::Applied:
      break;
  }
  return {};
}

std::string MappingNumber::ToString() const {
  std::string text = negative ? "-" : "";
  if (magnitude == std::numeric_limits<std::uint64_t>::max()) text += ">";
  return text + std::to_string(magnitude);
}

MappingFileReader::MappingFileReader() noexcept : file_(nullptr, &std::fclose) {}

MappingFileReader::~MappingFileReader() = default;

bool MappingFileReader::Open(std::u16string_view windowsFileName, InitReport& report) {
  std::u16string nativeName(windowsFileName);
  for (char16_t& c : nativeName) {
    if (c == u'\\') c = static_cast<char16_t>(fs::path::preferred_separator);
  }
  std::string utf8Name;
  if (nativeName.find(u'\0') != std::u16string::npos || !AppendUtf16AsUtf8(nativeName, utf8Name)) {
    report.error = InitError::InvalidArgument;
    report.detail = "the file name is not valid UTF-16";
    return false;
  }
  report.mappingFile = utf8Name;

  fs::path resolved;
  // From UTF-16: Windows takes the name as it is (with its own separators), other systems as UTF-8.
  if (const InitError result = ResolveIgnoringCase(fs::path(nativeName).make_preferred(), resolved);
      result != InitError::None) {
    report.error = result;
    return false;
  }
  report.mappingFile = Utf8Of(resolved);

  // Refuse folders, devices and pipes before opening: reading one would block or give garbage.
  std::error_code error;
  const fs::file_status status = fs::status(resolved, error);
  if (!fs::exists(status)) {
    report.error = InitError::FileNotFound;
    return false;
  }
  if (!fs::is_regular_file(status)) {
    report.error = InitError::NotARegularFile;
    return false;
  }
  errno = 0;
  file_.reset(OpenForReading(resolved));
  if (!file_) {
    report.error = InitError::CannotOpen;
    report.detail = std::strerror(errno);
    return false;
  }
  path_ = std::move(resolved);
  buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
  bufferSize_ = bufferPos_ = 0;
  lineNumber_ = 0;
  atStart_ = true;
  ended_ = false;
  readErrno_ = 0;
  return true;
}

bool MappingFileReader::Fill() {
  while (bufferPos_ == bufferSize_) {
    if (ended_ || !file_) return false;
    errno = 0;
    bufferSize_ = std::fread(buffer_.get(), 1, kBufferSize, file_.get());
    bufferPos_ = 0;
    if (bufferSize_ == 0) {
      if (std::ferror(file_.get())) readErrno_ = errno != 0 ? errno : EIO;
      ended_ = true;
      return false;
    }
    if (atStart_) {
      atStart_ = false;
      if (bufferSize_ >= 3 && buffer_[0] == 0xEF && buffer_[1] == 0xBB && buffer_[2] == 0xBF) bufferPos_ = 3;
    }
  }
  return !ended_;
}

bool MappingFileReader::OpenForLanguage(std::u16string_view pathToVersion6, std::u16string_view languageIsoCode,
                                        InitReport& report) {
  if (IsUnsafeLanguageCode(languageIsoCode)) {
    report.error = InitError::UnsafeLanguageCode;
    AppendUtf16AsUtf8(languageIsoCode, report.detail);
    return false;
  }
  return Open(MappingFileName(pathToVersion6, languageIsoCode), report);
}

int MappingFileReader::ReadByte() {
  if (!Fill()) return kEndOfText;
  const int c = buffer_[bufferPos_++];
  if (c == kCtrlZ) {
    ended_ = true;
    return kEndOfText;
  }
  // Text mode: CR LF becomes LF; a CR on its own is kept.
  if (c == '\r' && Fill() && buffer_[bufferPos_] == '\n') {
    ++bufferPos_;
    return '\n';
  }
  return c;
}

bool MappingFileReader::ReadNumber(int& c, MappingNumber& number) {
  number = {};
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    c = ReadByte();
  }
  if (!IsDigit(c)) return false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; IsDigit(c); c = ReadByte()) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    number.magnitude = number.magnitude > (kMax - digit) / 10 ? kMax : number.magnitude * 10 + digit;
  }
  return true;
}

bool MappingFileReader::Next(MappingLine& line) {
  int c = ReadByte();
  if (c == kEndOfText) return false;

  line = MappingLine{};
  line.number = ++lineNumber_;
  const auto atLineEnd = [](int b) { return b == '\n' || b == kEndOfText; };
  const auto skipBlanks = [&] {
    while (!atLineEnd(c) && IsBlank(c)) c = ReadByte();
  };
  skipBlanks();
  line.kind = atLineEnd(c) ? MappingLineKind::Blank : MappingLineKind::NoNumber;
  if (ReadNumber(c, line.byteValue)) {
    line.kind = MappingLineKind::FirstNumberOnly;
    skipBlanks();  // the format's tab, then the blanks %u skips
    if (ReadNumber(c, line.codeUnit)) line.kind = MappingLineKind::Pair;
  }
  while (!atLineEnd(c)) c = ReadByte();  // the rest of the line is ignored
  return true;
}

bool MappingFileReader::ReadFailed(InitReport& report) const {
  if (readErrno_ == 0) return false;
  report.error = InitError::ReadFailed;
  report.mappingFile = Utf8Of(path_);
  report.detail = std::strerror(readErrno_);
  return true;
}

}  // namespace Velmo::Version6
