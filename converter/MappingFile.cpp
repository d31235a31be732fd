#include "velmo/version6/MappingFile.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "converter/CaseInsensitivePath.h"
#include "converter/MappingFileExplanation.h"
#include "converter/platform/FileAccess.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

namespace fs = std::filesystem;
using CaseInsensitivePath::Utf8Of;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint32_t kMaxByte = 0xFF;
constexpr std::uint32_t kMaxCodeUnit = 0xFFFF;
constexpr int kEndOfText = -1;
constexpr int kCtrlZ = 0x1A;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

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
  const fs::path wanted = fs::path(nativeName).make_preferred();
  if (std::string problem = CaseInsensitivePath::LookupProblem(wanted); !problem.empty()) {
    report.error = InitError::CannotOpen;
    report.detail = std::move(problem);
    return false;
  }
  if (const InitError result = CaseInsensitivePath::Resolve(wanted, resolved); result != InitError::None) {
    report.error = result;
    if (result == InitError::AmbiguousFileName) {
      const auto depth = [](const fs::path& path) { return std::distance(path.begin(), path.end()); };
      report.detail = ExplainAmbiguousName(resolved, depth(resolved) < depth(wanted));
    }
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
  file_.reset(Platform::OpenForReading(resolved));
  if (!file_) {
    report.error = InitError::CannotOpen;
    report.detail = std::strerror(errno);
    return false;
  }
  path_ = std::move(resolved);
  buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
  Restart();
  return true;
}

void MappingFileReader::OpenContent(std::string_view content) {
  file_.reset();
  path_.clear();
  buffer_.reset();
  Restart();
  data_ = reinterpret_cast<const unsigned char*>(content.data());
  bufferSize_ = content.size();
  SkipByteOrderMark();
}

void MappingFileReader::Restart() {
  data_ = buffer_.get();
  bufferSize_ = bufferPos_ = 0;
  lineNumber_ = 0;
  atStart_ = true;
  ended_ = false;
  endedAtCtrlZ_ = false;
  ctrlZLine_ = 0;
  readErrno_ = 0;
}

void MappingFileReader::SkipByteOrderMark() {
  atStart_ = false;
  if (bufferSize_ >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) bufferPos_ = 3;
}

bool MappingFileReader::Fill() {
  while (bufferPos_ == bufferSize_) {
    if (ended_ || !file_) return false;  // content in memory comes all at once
    errno = 0;
    bufferSize_ = std::fread(buffer_.get(), 1, kBufferSize, file_.get());
    bufferPos_ = 0;
    if (bufferSize_ == 0) {
      if (std::ferror(file_.get())) readErrno_ = errno != 0 ? errno : EIO;
      ended_ = true;
      return false;
    }
    if (atStart_) SkipByteOrderMark();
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
  if (Open(MappingFileName(pathToVersion6, languageIsoCode), report)) return true;
  if (report.error == InitError::FileNotFound) {
    const std::string& tried = report.mappingFile;
    report.detail = ExplainMissingMappingFile(fs::path(std::u8string(tried.begin(), tried.end())));
  }
  return false;
}

int MappingFileReader::ReadByte() {
  if (!Fill()) return kEndOfText;
  const int c = data_[bufferPos_++];
  if (c == kCtrlZ) {
    ended_ = endedAtCtrlZ_ = true;
    return kEndOfText;
  }
  // Text mode: CR LF becomes LF; a CR on its own is kept.
  if (c == '\r' && Fill() && data_[bufferPos_] == '\n') {
    ++bufferPos_;
    return '\n';
  }
  return c;
}

bool MappingFileReader::ReadNumber(int& c, MappingNumber& number, MappingLine& line) {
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
  if (number.magnitude == 0 && (c == 'x' || c == 'X')) line.hexadecimal = true;
  return true;
}

bool MappingFileReader::Next(MappingLine& line) {
  int c = ReadByte();
  if (c == kEndOfText) {
    if (endedAtCtrlZ_ && ctrlZLine_ == 0) ctrlZLine_ = lineNumber_ + 1;  // at the start of a line
    return false;
  }

  line = MappingLine{};
  line.number = ++lineNumber_;
  const auto atLineEnd = [](int b) { return b == '\n' || b == kEndOfText; };
  bool skippedCarriageReturn = false;
  const auto skipBlanks = [&] {
    for (; !atLineEnd(c) && IsBlank(c); c = ReadByte()) skippedCarriageReturn = skippedCarriageReturn || c == '\r';
  };
  skipBlanks();
  line.kind = atLineEnd(c) ? MappingLineKind::Blank : MappingLineKind::NoNumber;
  if (ReadNumber(c, line.byteValue, line)) {
    line.kind = MappingLineKind::FirstNumberOnly;
    skippedCarriageReturn = false;
    skipBlanks();  // the format's tab, then the blanks %u skips
    if (ReadNumber(c, line.codeUnit, line)) {
      line.kind = MappingLineKind::Pair;
      line.carriageReturn = skippedCarriageReturn;  // a pair made of the ends of two lines
    }
  }
  // The rest of the line is ignored; what it holds is noted.
  bool afterCarriageReturn = false;
  for (; !atLineEnd(c); c = ReadByte()) {
    afterCarriageReturn = afterCarriageReturn || c == '\r';
    const bool text = !IsBlank(c);
    line.carriageReturn = line.carriageReturn || (afterCarriageReturn && text);
    if (line.kind != MappingLineKind::Pair || (line.ignoredText.empty() && !text)) continue;
    if (line.ignoredText.size() < MappingLine::kMaxKeptText) {
      line.ignoredText += static_cast<char>(c);
    } else {
      line.ignoredTextCut = true;
    }
  }
  if (c == kEndOfText && endedAtCtrlZ_) ctrlZLine_ = line.number;
  return true;
}

std::optional<MappingFileReader::TextAfterCtrlZ> MappingFileReader::TextIgnoredAfterCtrlZ() {
  if (ctrlZLine_ == 0) return std::nullopt;
  TextAfterCtrlZ ignored{ctrlZLine_, 0};
  std::uint64_t line = ctrlZLine_;
  for (;;) {
    for (; bufferPos_ < bufferSize_; ++bufferPos_) {
      const int c = data_[bufferPos_];
      if (c == '\n') {
        ++line;
      } else if (!IsBlank(c) && c != kCtrlZ) {
        ignored.lastLine = line;
      }
    }
    if (!file_) break;  // content in memory: all of it was in the buffer
    errno = 0;
    bufferSize_ = std::fread(buffer_.get(), 1, kBufferSize, file_.get());
    bufferPos_ = 0;
    if (bufferSize_ == 0) {
      if (std::ferror(file_.get())) readErrno_ = errno != 0 ? errno : EIO;
      break;
    }
  }
  if (ignored.lastLine == 0) return std::nullopt;
  return ignored;
}

bool MappingFileReader::ReadFailed(InitReport& report) const {
  if (readErrno_ == 0) return false;
  report.error = InitError::ReadFailed;
  report.mappingFile = Utf8Of(path_);
  report.detail = std::strerror(readErrno_);
  return true;
}

}  // namespace Velmo::Version6
