#include "converter/CaseInsensitivePath.h"

#include <system_error>

#include "converter/platform/FileAccess.h"

namespace Velmo::Version6::CaseInsensitivePath {
namespace {

namespace fs = std::filesystem;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

InitError Find(const fs::path& folder, const fs::path& name, fs::path& found,
               const std::function<void(const fs::path&)>& onMatch) {
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
  if (error) return InitError::FileNotFound;
  const std::string wanted = Utf8Of(name);
  int matches = 0;
  for (const fs::directory_entry& entry : entries) {
    if (EqualIgnoringAsciiCase(Utf8Of(entry.path().filename()), wanted)) {
      found = folder / entry.path().filename();
      ++matches;
      if (onMatch) onMatch(found);
    }
  }
  if (matches == 0) return InitError::FileNotFound;
  return matches == 1 ? InitError::None : InitError::AmbiguousFileName;
}

InitError Resolve(const fs::path& path, fs::path& resolved) {
  std::error_code error;
  if (Platform::FileSystemIgnoresCase() || fs::exists(fs::symlink_status(path, error))) {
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
    if (const InitError result = Find(current, name, candidate); result != InitError::None) {
      resolved = current / name;
      return result;
    }
    current = std::move(candidate);
  }
  resolved = std::move(current);
  return InitError::None;
}

fs::file_status ResolveAndStat(const fs::path& path, fs::path& resolved) {
  if (Resolve(path, resolved) != InitError::None) return fs::file_status(fs::file_type::not_found);
  std::error_code error;
  return fs::status(resolved, error);
}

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

}  // namespace Velmo::Version6::CaseInsensitivePath
