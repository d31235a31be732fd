#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "velmo/version6/InitReport.h"

// Finds files as Windows names them: a path whose names match the ones on disk without regard
// to ASCII case, provided each match is unique.
namespace Velmo::Version6::CaseInsensitivePath {

// A path as UTF-8, for messages.
std::string Utf8Of(const std::filesystem::path& path);

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Finds the one entry of `folder` whose name equals `name` without regard to ASCII case.
// Returns FileNotFound, AmbiguousFileName or None. `onMatch`, when given, is called with the
// path of every entry that matches.
InitError Find(const std::filesystem::path& folder, const std::filesystem::path& name, std::filesystem::path& found,
               const std::function<void(const std::filesystem::path&)>& onMatch = {});

// The path itself when it exists; otherwise the path whose names match it without regard to
// ASCII case, one name at a time. On failure, `resolved` is the path up to the name that is
// missing or ambiguous. Where the file system matches names without regard to case itself
// (Windows), the path itself.
InitError Resolve(const std::filesystem::path& path, std::filesystem::path& resolved);

// What `path`, resolved without regard to case, is (following symbolic links): not found when
// a name along it is missing or ambiguous.
std::filesystem::file_status ResolveAndStat(const std::filesystem::path& path, std::filesystem::path& resolved);

// Why `path` cannot be looked at, where no lookup without regard to case could mend it and
// "not found" would mislead: a loop of symbolic links, or a path longer than the system allows.
// Empty otherwise.
std::string LookupProblem(const std::filesystem::path& path);

}  // namespace Velmo::Version6::CaseInsensitivePath
