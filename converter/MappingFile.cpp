#include "velmo/version6/MappingFile.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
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

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// A path as UTF-8, for messages.
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The alphabetically first names of a bounded list, and how many names there were in all.
class NameSample {
 public:
  void Add(std::string name) {
    ++count_;
    names_.insert(std::move(name));
    if (names_.size() > InitReport::kMaxListedNames) names_.erase(std::prev(names_.end()));
  }
  std::size_t Count() const { return count_; }

  // "a, b and c", or "a, b, ... and 7 more" when the list was cut.
  std::string Join() const {
    std::string text;
    std::size_t index = 0;
    const bool cut = count_ > names_.size();
    for (const std::string& name : names_) {
      const bool last = ++index == names_.size() && !cut;
      text += index == 1 ? "" : last ? " and " : ", ";
      text += name;
    }
    if (cut) text += " and " + std::to_string(count_ - names_.size()) + " more";
    return text;
  }

 private:
  std::set<std::string> names_;
  std::size_t count_ = 0;
};

// Finds the one entry of `folder` whose name equals `name` without regard to ASCII case.
// Returns FileNotFound, AmbiguousFileName or None. `matchingPaths`, when given, collects the paths
// of all entries that match.
InitError FindIgnoringCase(const fs::path& folder, const fs::path& name, fs::path& found,
                           NameSample* matchingPaths = nullptr) {
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
  if (error) return InitError::FileNotFound;
  const std::string wanted = Utf8Of(name);
  int matches = 0;
  for (const fs::directory_entry& entry : entries) {
    if (EqualIgnoringAsciiCase(Utf8Of(entry.path().filename()), wanted)) {
      found = folder / entry.path().filename();
      ++matches;
      if (matchingPaths != nullptr) matchingPaths->Add(Utf8Of(found));
    }
  }
  if (matches == 0) return InitError::FileNotFound;
  return matches == 1 ? InitError::None : InitError::AmbiguousFileName;
}

// The path itself when it exists; otherwise the path whose names match it without regard to
// ASCII case, one name at a time. On failure, `resolved` is the path up to the name that is
// missing or ambiguous. On Windows the path itself, whose names the file system matches without
// regard to case already.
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
      resolved = current / name;
      return result;
    }
    current = std::move(candidate);
  }
  resolved = std::move(current);
  return InitError::None;
}

// What `path`, resolved without regard to case, is (following symbolic links): not found when
// a name along it is missing or ambiguous.
fs::file_status ResolveAndStat(const fs::path& path, fs::path& resolved) {
  if (ResolveIgnoringCase(path, resolved) != InitError::None) return fs::file_status(fs::file_type::not_found);
  std::error_code error;
  return fs::status(resolved, error);
}

// The names that match the last name of `stoppedAt` in its folder, which made a lookup ambiguous.
std::string ExplainAmbiguousName(const fs::path& stoppedAt, bool isFolder) {
  NameSample matches;
  fs::path ignored;
  FindIgnoringCase(stoppedAt.parent_path(), stoppedAt.filename(), ignored, &matches);
  return (isFolder ? "the folders " : "the files ") + matches.Join();
}

// The languages whose mapping files (V6DataToWideChar_<language>.ASC, in any case) `folder` holds.
NameSample LanguagesIn(const fs::path& folder) {
  constexpr std::string_view kPrefix = "v6datatowidechar_";
  constexpr std::string_view kSuffix = ".asc";
  NameSample languages;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = Utf8Of(entry->path().filename());
    if (name.size() > kPrefix.size() + kSuffix.size() &&
        EqualIgnoringAsciiCase(std::string_view(name).substr(0, kPrefix.size()), kPrefix) &&
        EqualIgnoringAsciiCase(std::string_view(name).substr(name.size() - kSuffix.size()), kSuffix)) {
      languages.Add(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
    }
  }
  return languages;
}

// Why the mapping file `file`, <Version 6 folder>/FONTS/<name>, was not found: which of the three
// is missing, and which languages are there instead. `file` is the path the lookup tried, the
// names found without regard to case in it where the lookup found them all.
std::string ExplainMissingMappingFile(const fs::path& file) {
  const fs::path fontsName = file.parent_path();
  const fs::path version6Name = fontsName.parent_path();
  fs::path version6;
  const fs::file_status version6Status = ResolveAndStat(version6Name, version6);
  if (!fs::exists(version6Status)) return "the Version 6 folder " + Utf8Of(version6Name) + " does not exist";
  if (!fs::is_directory(version6Status)) return "the Version 6 folder " + Utf8Of(version6) + " is not a folder";

  // Resolved from the Version 6 folder found above, whose names need no search again.
  fs::path fonts;
  const fs::file_status fontsStatus = ResolveAndStat(version6 / fontsName.filename(), fonts);
  if (!fs::exists(fontsStatus)) {
    // A Version 6 folder given as the FONTS folder itself: FONTS by name, or holding mapping files.
    const NameSample languages = LanguagesIn(version6);
    if (languages.Count() == 0 && !EqualIgnoringAsciiCase(Utf8Of(version6.filename()), Utf8Of(fontsName.filename()))) {
      return Utf8Of(version6) + " has no FONTS folder";
    }
    const std::string held = languages.Count() == 0 ? "" : " (it holds the languages " + languages.Join() + ")";
    return Utf8Of(version6) + " has no FONTS folder, but is one itself" + held +
           ": give the Version 6 folder above it, " + Utf8Of(version6.parent_path());
  }
  if (!fs::is_directory(fontsStatus)) return Utf8Of(fonts) + " is not a folder";

  // Found, yet missing: a link to nothing.
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(file, error))) {
    return Utf8Of(file) + " is a symbolic link to " + Utf8Of(fs::read_symlink(file, error)) + ", which does not exist";
  }
  const NameSample languages = LanguagesIn(fonts);
  if (languages.Count() == 0) return Utf8Of(fonts) + " holds no mapping files (V6DataToWideChar_*.ASC)";
  return Utf8Of(fonts) + " holds no file for this language; it holds the languages " + languages.Join();
}

// Why `path` cannot be looked at, where no lookup without regard to case could mend it and
// "not found" would mislead: a loop of symbolic links, or a path longer than the system allows.
// Empty otherwise.
std::string LookupProblem(const fs::path& path) {
  std::error_code error;
  static_cast<void>(fs::status(path, error));
  if (error == std::errc::too_many_symbolic_link_levels) {
    return "the symbolic links along it lead round in a loop (" + error.message() + ")";
  }
  if (error == std::errc::filename_too_long) {
    return "the path, or a name in it, is longer than the system allows (" + error.message() + ")";
  }
  return {};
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
  const fs::path wanted = fs::path(nativeName).make_preferred();
  if (std::string problem = LookupProblem(wanted); !problem.empty()) {
    report.error = InitError::CannotOpen;
    report.detail = std::move(problem);
    return false;
  }
  if (const InitError result = ResolveIgnoringCase(wanted, resolved); result != InitError::None) {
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
  file_.reset(OpenForReading(resolved));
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
