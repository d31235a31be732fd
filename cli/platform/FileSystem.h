#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/platform/FileIdentity.h"

// The services the command needs from the file system beyond the C++ library, implemented for
// each platform: folders and the tree walk, inputs, what the output guard asks of files, and
// processors.
namespace v6conv {

// The number of processors this process may run on (its affinity), at least 1.
unsigned UsableProcessorCount();

// How many of `wanted` jobs, each with its input, output and folders open, fit in the files the
// process may still open, besides those the tree walk holds: at least 1. POSIX: the limit is
// RLIMIT_NOFILE (ulimit -n), whose soft value is first raised as far as the hard one allows;
// `limit` is set to it. Windows: `wanted`, as handles have no limit of that size.
unsigned JobsWithinOpenFileLimit(unsigned wanted, std::uint64_t& limit);

// What an entry of a folder is, as the tree walk of -r sees it.
enum class EntryKind {
  File,          // a regular file, a link to one, or a dangling link (opening it reports that)
  Folder,        // a folder itself, not a link to it
  LinkToFolder,  // a symbolic link to a folder; on Windows also a junction
  Other,         // a FIFO, socket or device (POSIX)
};

struct EntryType {
  EntryKind kind = EntryKind::File;
  std::string name;  // for LinkToFolder and Other: "a symbolic link to a folder", "a FIFO", ...
};

// What the entry at `path` is, its own last name not followed if it is a link.
EntryType TypeOf(const std::filesystem::path& path);

// Hands each name in `folder` (as UTF-8 on Windows; "." and ".." left out) to `take`, in the
// order the system gives them. False, with `error` set, when reading stopped early.
bool ReadFolderNames(const std::filesystem::path& folder, const std::function<void(std::string_view)>& take,
                     std::string& error);

// True when `path` is a folder or leads to one.
bool IsFolder(const std::filesystem::path& path);

// Makes `folder` and the folders it lies in where they do not exist, as `mkdir -p` does, in
// memory and time that grow with its length only. False, with `error` set, when one cannot be
// made; a file of that name is an error.
bool MakeFolders(const std::filesystem::path& folder, std::string& error);

// Opens an input for reading bytes. With `mustBeRegular`, the file must be a regular file when it
// is opened (a file found in a tree that something else has taken the place of is refused, and a
// FIFO does not hold the run up). Null, with `error` set, on failure.
std::FILE* OpenInput(const std::filesystem::path& path, bool mustBeRegular, std::string& error);

// The size of an open regular file; 0 for anything else (a pipe, a console).
std::uint64_t RegularFileSize(std::FILE* file);

// What the output guard needs to know of an existing file.
struct FileFacts {
  FileIdentity identity;
  bool regular = false;  // not a folder, device, pipe or socket
};

// Of the file that `path` leads to (or, without `followLinks`, the link itself); none when there
// is none.
std::optional<FileFacts> FactsOf(const std::filesystem::path& path, bool followLinks = true);

// Whether the file system may take two different names in `folder` for one file: one that
// ignores case (FAT, NTFS, a folder with ext4's casefold attribute) or other differences. True
// wherever that cannot be ruled out; on Windows always.
bool MayFoldNames(const std::filesystem::path& folder);

// Why a file found in a tree at `relative` (its path below the tree's top, '/' between names)
// can have no output at that path below the output folder; empty when it can. Windows: a name
// holding ':' would name a drive (`c:o.dat`) or a stream of another file.
std::string WhyNoOutputFor(std::string_view relative);

// The path that `path` leads to once the symbolic links of its last name are followed, as
// opening it follows them. The result need not exist (a link may point to a file yet to be made).
bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& target, std::string& error);

// Calls `visit` with the identity of `folder` and then of each folder that holds it, up to the
// root, as the file system links them (whatever links the path went through), until `visit`
// returns false. False when a folder on the way cannot be opened.
bool VisitEnclosingFolders(const std::filesystem::path& folder, const std::function<bool(FileIdentity)>& visit);

}  // namespace v6conv
