#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace v6conv {

// What an entry of a folder is, as the tree walk of -r sees it.
enum class EntryKind {
  File,          // a regular file, or a link to one
  Folder,        // a folder itself, not a link to it
  LinkToFolder,  // a symbolic link to a folder; on Windows also a junction
  Other,         // a FIFO, socket or device (POSIX)
};

struct FolderEntry {
  std::filesystem::path path;
  EntryKind kind = EntryKind::File;
  std::string kindName;  // for LinkToFolder and Other: "a symbolic link to a folder", "a FIFO", ...
};

// The entries of `folder` in name order. False, with `error` set, when the folder cannot be
// read; `entries` then holds what was read before.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, std::string& error);

// True when `path` is a folder or leads to one.
bool IsFolder(const std::filesystem::path& path);

// Makes `folder` and its missing parents, as `mkdir -p` does. False, with `error` set, when it
// cannot; a file of that name is an error.
bool MakeFolders(const std::filesystem::path& folder, std::string& error);

// Opens an input for reading bytes. With `mustBeRegular`, the file must be a regular file when it
// is opened (a file found in a tree that something else has taken the place of is refused, and a
// FIFO does not hold the run up). Null, with `error` set, on failure.
std::FILE* OpenInput(const std::filesystem::path& path, bool mustBeRegular, std::string& error);

// The size of an open regular file; 0 for anything else (a pipe, a console).
std::uint64_t RegularFileSize(std::FILE* file);

}  // namespace v6conv
