#include "converter/MappingFileExplanation.h"

#include <iterator>
#include <set>
#include <string_view>
#include <system_error>

#include "converter/CaseInsensitivePath.h"
#include "velmo/version6/InitReport.h"

namespace Velmo::Version6 {
namespace {

namespace fs = std::filesystem;
using CaseInsensitivePath::EqualIgnoringAsciiCase;
using CaseInsensitivePath::Utf8Of;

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

}  // namespace

std::string ExplainAmbiguousName(const fs::path& stoppedAt, bool isFolder) {
  NameSample matches;
  fs::path ignored;
  CaseInsensitivePath::Find(stoppedAt.parent_path(), stoppedAt.filename(), ignored,
                            [&matches](const fs::path& match) { matches.Add(Utf8Of(match)); });
  return (isFolder ? "the folders " : "the files ") + matches.Join();
}

std::string ExplainMissingMappingFile(const fs::path& file) {
  const fs::path fontsName = file.parent_path();
  const fs::path version6Name = fontsName.parent_path();
  fs::path version6;
  const fs::file_status version6Status = CaseInsensitivePath::ResolveAndStat(version6Name, version6);
  if (!fs::exists(version6Status)) return "the Version 6 folder " + Utf8Of(version6Name) + " does not exist";
  if (!fs::is_directory(version6Status)) return "the Version 6 folder " + Utf8Of(version6) + " is not a folder";

  // Resolved from the Version 6 folder found above, whose names need no search again.
  fs::path fonts;
  const fs::file_status fontsStatus = CaseInsensitivePath::ResolveAndStat(version6 / fontsName.filename(), fonts);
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

}  // namespace Velmo::Version6
