#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli/FileIdentity.h"

// The services the command needs from the system beyond the C++ library, in one place for each
// platform: processors, folder ancestry, change times and renaming without replacing.
namespace v6conv {

// The number of processors this process may run on (its affinity), at least 1.
unsigned UsableProcessorCount();

// The path that `path` leads to once the symbolic links of its last name are followed, as
// open() follows them. The result need not exist (a link may point to a file yet to be made).
bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& target, std::string& error);

// Calls `visit` with the identity of `folder` and then of each folder that holds it, up to the
// root, as the file system links them (whatever links the path went through), until `visit`
// returns false. False when a folder on the way cannot be opened.
bool VisitEnclosingFolders(const std::filesystem::path& folder, const std::function<bool(FileIdentity)>& visit);

// When a file's status last changed: a new file, a rename onto its name or a write. Ordered.
struct ChangeTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const ChangeTime&) const = default;
};

// What the output guard needs to know of an existing file.
struct FileFacts {
  FileIdentity identity;
  bool regular = false;  // not a folder, device, pipe or socket
  ChangeTime changed;
};

// Of the file that `path` leads to (links followed, or not), or on standard input or output
// (STDIN_FILENO, STDOUT_FILENO); none where there is none.
std::optional<FileFacts> FactsOf(const std::filesystem::path& path, bool followLinks = true);
std::optional<FileFacts> FactsOfStandardStream(int descriptor);

// A time of the file system under `folder` (its clock, which a network file system keeps apart
// from this machine's) later than the change time of every file that existed when it was taken:
// a file whose change time is this or later was made or changed afterwards. Takes up to one tick
// of that clock; none when the folder cannot hold a probe file.
std::optional<ChangeTime> FileSystemTimeAfterNow(const std::filesystem::path& folder);

// Makes `folder` and the folders it lies in where they do not exist, as `mkdir -p` would, in
// memory and time that grow with its length only. False, with errno set, when one cannot be made.
bool MakeFolders(const std::string& folder);

// Renames `from` to `to` unless `to` exists, atomically where the file system can; errno on
// failure (EEXIST when `to` exists).
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace v6conv
